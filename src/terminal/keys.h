// Key codes as curses delivers them in keypad mode, and the key-read
// wrappers that every loop uses, which also tell when the terminal is gone.
#pragma once

#include <curses.h>

enum Key : int {
    keyCtrlC = 3,                 // browser, viewer: end by SIGINT; editor: quit; prompt: cancel
    keyCtrlD = 4,                 // browser: next colour theme
    keyCtrlF = 6,                 // editor: find
    keyCtrlG = 7,                 // editor: backspace
    keyCtrlH = 8,                 // editor: backspace
    keyEnter = 10,                // open entry, new line, confirm prompt
    keyCtrlK = 11,                // editor: cut the selection or the line
    keyCtrlL = 12,                // browser: go to a place; viewer, editor: go to a line
    keyCtrlN = 14,                // browser: new file
    keyCtrlO = 15,                // editor: save and go on editing
    keyCtrlP = 16,                // browser: copy the highlighted file
    keyCtrlQ = 17,                // editor: type the next key's byte as it is
    keyCtrlR = 18,                // editor: replace
    keyCtrlS = 19,                // editor: save
    keyCtrlT = 20,                // editor: copy the selection or the line
    keyCtrlU = 21,                // editor: paste
    keyCtrlV = 22,                // browser: paste
    keyCtrlY = 25,                // editor: redo
    keyCtrlZ = 26,                // editor: undo
    keyEscape = 27,               // Esc, and the first byte of every escape sequence; cancels
    keyCtrlCaret = 30,            // Ctrl-^ (Ctrl-6): editor: set or drop the mark
    keyQuit = 113,                // browser: "q" ends the program
    keyDel = 127,                 // editor: backspace; prompt: erase
    keyDown = KEY_DOWN,           // 258
    keyUp = KEY_UP,               // 259
    keyLeft = KEY_LEFT,           // 260
    keyRight = KEY_RIGHT,         // 261
    keyHome = KEY_HOME,           // 262
    keyBackspace = KEY_BACKSPACE, // 263
    keyF1 = KEY_F(1),             // 265: the help box
    keyF2 = KEY_F(2),             // 266: browser: rename
    keyF7 = KEY_F(7),             // 271: browser: make a directory
    keyF8 = KEY_F(8),             // 272: browser: move to the trash
    keyDelete = KEY_DC,           // 330
    keyShiftDown = KEY_SF,        // 336: editor: select down
    keyShiftUp = KEY_SR,          // 337: editor: select up
    keyPageDown = KEY_NPAGE,      // 338
    keyPageUp = KEY_PPAGE,        // 339
    keyPadEnter = KEY_ENTER,      // 343, the keypad's Enter: acts as Enter
    keyEnd = KEY_END,             // 360
    keyShiftDelete = KEY_SDC,     // 383: browser: delete for ever
    keyShiftLeft = KEY_SLEFT,     // 393: editor: select left
    keyShiftRight = KEY_SRIGHT,   // 402: editor: select right
    keyResize = KEY_RESIZE,       // 410: not a key; the terminal has a new size
    keyGone = -2,                 // not a key: the terminal has gone for good
    keyWatched = -3,              // not a key: the descriptor a key wait also watched is ready
    keyTimedOut = -4,             // not a key: a key wait's time ran out first
    keyCtrlHome = -10,            // Ctrl-Home (terminfo's kHOM5, which curses has no constant for)
    keyCtrlEnd = -11,             // Ctrl-End (kEND5)
    keyAlt6 = 0x1000 | '6',       // not a curses code: Esc and 6 at once, the editor's copy
};

// A code curses gives a key that terminfo names but curses has no constant
// for (Ctrl-Home, Ctrl-End, where the terminal's description has them) as
// this program's own code above; any other code as it is.
int fixedKeyOf(int code);

// True when the code carries a byte that a user typed: 1 to 255, Esc
// aside. Curses' own codes (function keys, End, Insert, a resize) and
// the failure codes carry none.
constexpr bool isTypedCode(int key) {
    return key >= 1 && key <= 255 && key != keyEscape;
}

// Catches hang-up, termination and interrupt (Ctrl-C while the terminal is
// not in raw mode), unless they are ignored (as under nohup), with a
// handler that notes the signal, and keeps the terminal's modes to restore.
// They are held back except while a key read waits, which then reports the
// terminal gone, or as setSignalHandling says. Called before curses starts,
// so that curses leaves them to us.
void catchHangUpTerminationAndInterrupt();

// Notes what ends curses' hold on the terminal (attributes off, cursor
// shown, keypad and alternate screen left), for a signal that ends the
// program at once. Called once curses has started.
void noteTerminalExit();

// What a caught signal does outside the key wait.
enum class SignalHandling {
    held,          // held back until a key read waits: nothing is cut short
    stopsFileWork, // let in: noted, and the file work in progress stops
    endsAtOnce,    // let in: the terminal is restored and the program ends by it
};
// Sets what a caught signal does from now on; returns what it did before.
// Leaving stopsFileWork lets file work run again (for the recovery file).
SignalHandling setSignalHandling(SignalHandling handling);

// A signal handling held for a scope: the one before comes back at its end.
struct HeldSignalHandling {
    SignalHandling before;
    explicit HeldSignalHandling(SignalHandling handling) : before(setSignalHandling(handling)) {}
    ~HeldSignalHandling() { setSignalHandling(before); }
    HeldSignalHandling(const HeldSignalHandling &) = delete;
    HeldSignalHandling &operator=(const HeldSignalHandling &) = delete;
};

// True once a hang-up or termination was caught, or an interrupt that ends
// the program (one caught during file work that ends at once, or
// endByInterrupt). Any other interrupt comes as the key Ctrl-C, which
// every loop reads and gives its meaning.
bool isSignalCaught();

// Ctrl-C in the browser, the edit/view question and the viewer: the
// program is to end as an interrupt ends it, by SIGINT (endOnCaughtSignal).
void endByInterrupt();

// The escape delay: a lone Esc acts this long after it comes, unless the
// ESCDELAY variable asks for another (over a slow link).
constexpr int escapeDelayMs = 100;
// Sets the escape delay to escapeDelayMs unless ESCDELAY is set; called
// once curses has started.
void shortenEscapeDelay();

// After a caught hang-up, termination or interrupt: leaves curses, restores
// the signal's default action and raises it again, so the program ends with
// the status the signal gives. Returns at once when none was caught.
void endOnCaughtSignal();

// True when standard input has hung up or reached its end, so no key will
// ever arrive again. A read that failed for another reason (a signal) is
// not final.
bool isInputGone();

// wgetch, except that a terminal that is gone (or a caught hang-up,
// termination or interrupt) gives keyGone.
int readKey(WINDOW *win);

// True when a key has come that no read has taken yet: bytes read ahead, a
// key given back, or input waiting at the terminal.
bool isKeyWaiting();
// For work that looks for a key between its steps: the next key that has
// come, in the order typed (bytes read ahead first), without waiting
// except for the rest of an escape sequence begun; ERR when none.
int readWaitingKey(WINDOW *win);
// Keys given back wait in a queue of their own, read before the bytes read
// ahead and what curses holds, which came after them.
constexpr int givenBackCapacity = 256;
// How many more keys the queue can take.
int roomToGiveBack();
// Gives back keys that readWaitingKey took, in their order, to be the next
// keys read (before any given back earlier). False, and none given back,
// when they do not all fit: a caller that holds keys to give back reads
// only while what it holds is less than roomToGiveBack().
bool putBackKeys(const int *keys, int count);
// Gives back a key that a read has just taken, to be the next key read.
void putBackKey(int key);

// For a loop that draws for every key but updates the terminal only once no
// key waits: a key other than Esc that is waiting already (bytes curses has
// read ahead count) is read through pad, a pad with keypad mode on (a read
// through a pad never updates the terminal); otherwise win is refreshed,
// which updates the terminal, and the key read through it as readCommandKey
// reads where Esc is a key (isEscapeAKey: the prompts), else as
// readTypedKey reads. Without a pad every key is read as through win.
// With altSix, Esc and "6" within the escape delay give keyAlt6 (elsewhere
// the Esc is dropped and the 6 typed).
int readKeyInBurst(WINDOW *win, WINDOW *pad, bool isEscapeAKey, bool altSix = false);

// readKey for text input: a lone Esc and an escape sequence that curses did
// not decode (Esc, then "[" or "O", parameter bytes and one final byte, all
// within the escape delay of the Esc) are read and dropped, so none of their
// bytes is typed; a byte that comes after the delay is a key of its own.
int readTypedKey(WINDOW *win);

// readTypedKey for the browser, the viewer and the prompts, where Esc
// cancels: a lone Esc, recognised once the escape delay has passed with
// nothing after it, gives keyEscape.
int readCommandKey(WINDOW *win);

// readCommandKey for a wait that also follows something besides the keys:
// it ends with keyWatched once fd (unless -1) is ready to read, or with
// keyTimedOut once ms milliseconds (unless negative) have passed, when no
// key came first. A key that has come is always given first.
int readCommandKeyOrWatch(WINDOW *win, int fd, int ms);
