// The key-read wrappers: one read that tells when the terminal is gone, and
// the read for text input that drops what curses could not decode; and the
// one signal handler, with what it keeps to end the program at once
// (caughtSignal, the masks, the terminal's modes and exit sequence).

#include "terminal/keys.h"

#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <term.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "files/fdhandle.h"

namespace {

volatile sig_atomic_t caughtSignal = 0; // the hang-up, termination or interrupt caught, 0 for none
volatile sig_atomic_t interruptAsKey = 0; // an interrupt caught as the key Ctrl-C, not yet read
volatile sig_atomic_t isInKeyWait = 0;    // a key read waits: an interrupt there is a key
volatile sig_atomic_t handlingNow = 0;    // a SignalHandling, as the handler reads it
sigset_t waitMask;                        // the signal mask while a key read waits
sigset_t heldMask;                        // the signal mask outside it
bool isWaitMaskSet = false;               // waitMask and heldMask are set
termios shellModes;                       // the terminal's modes before curses
bool isShellModesKept = false;            // shellModes holds them
char exitSequence[256];                   // what ends curses' hold on the terminal
size_t exitLength = 0;                    // its bytes

// Only async-signal-safe calls: the modes and bytes were made ready before.
void restoreTerminalNow() {
    if (isShellModesKept)
        tcsetattr(STDIN_FILENO, TCSANOW, &shellModes);
    if (exitLength > 0)
        (void)!write(STDOUT_FILENO, exitSequence, exitLength);
}

void noteSignal(int sig) {
    // An interrupt is the key Ctrl-C, which each loop gives its meaning,
    // except in file work that ends at once: there it ends the program, as
    // the browser's Ctrl-C does.
    if (sig == SIGINT && (isInKeyWait != 0 ||
                          handlingNow != static_cast<sig_atomic_t>(SignalHandling::endsAtOnce))) {
        interruptAsKey = 1;
        return;
    }
    caughtSignal = sig;
    if (handlingNow == static_cast<sig_atomic_t>(SignalHandling::stopsFileWork))
        stopFileWork();
    if (handlingNow != static_cast<sig_atomic_t>(SignalHandling::endsAtOnce))
        return;
    restoreTerminalNow();
    // Held while this runs: the default action ends the program as soon as
    // the handler returns.
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(sig, &dfl, nullptr);
    raise(sig);
}

// Appends a terminal capability's string to the exit sequence, when it has one.
void appendCapability(const char *name) {
    const char *value = tigetstr(name);
    if (value == nullptr || value == reinterpret_cast<const char *>(-1))
        return;
    const size_t len = std::strlen(value);
    if (exitLength + len > sizeof exitSequence)
        return;
    std::memcpy(exitSequence + exitLength, value, len);
    exitLength += len;
}

// Bytes of an escape sequence after its "[" or "O": parameter and
// intermediate bytes, then the final byte that ends it.
bool isSequenceInnerByte(int key) {
    return key >= 0x20 && key <= 0x3f;
}

bool isSequenceFinalByte(int key) {
    return key >= 0x40 && key <= 0x7e;
}

using Clock = std::chrono::steady_clock;

// What a key wait also waits for, besides the terminal, while
// readCommandKeyOrWatch runs: a descriptor, a deadline, or both.
struct AlsoWaited {
    int fd = -1;        // -1 for none
    bool timed = false; // the deadline holds
    Clock::time_point deadline{};
};
AlsoWaited alsoWaited;

// How a wait for input ended.
enum class WaitEnd {
    input,    // standard input has something to read
    watched,  // the descriptor also waited on is ready
    timedOut, // the deadline passed
    other,    // a signal (a resize among them), or the terminal's end
};

// The time left before the deadline also waited for, none once it passed.
timespec timeLeft() {
    const auto left = std::max(alsoWaited.deadline - Clock::now(), Clock::duration::zero());
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
    return timespec{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
}

// How a wait of ppoll's over these descriptors ended.
WaitEnd waitEndOf(int ready, const pollfd *pfds, nfds_t count) {
    if (ready == 0)
        return WaitEnd::timedOut;
    if (ready < 0)
        return WaitEnd::other;
    if ((pfds[0].revents & POLLIN) != 0)
        return WaitEnd::input;
    return count == 2 && pfds[1].revents != 0 ? WaitEnd::watched : WaitEnd::other;
}

// Waits until standard input is ready, or what readCommandKeyOrWatch also
// waits for; a signal (a resize among them) ends the wait early. The
// signals are held back up to the wait, which lets them in: an interrupt
// that comes just before it is a key, and one that comes in it ends it.
WaitEnd waitForInput() {
    pollfd pfds[2] = {{STDIN_FILENO, POLLIN, 0}, {alsoWaited.fd, POLLIN, 0}};
    const nfds_t count = alsoWaited.fd >= 0 ? 2 : 1;
    timespec left{};
    if (alsoWaited.timed)
        left = timeLeft();
    const timespec *timeout = alsoWaited.timed ? &left : nullptr;
    if (!isWaitMaskSet)
        return waitEndOf(ppoll(pfds, count, timeout, nullptr), pfds, count);
    // Held already, as in the browser's and the editor's waits, the signals
    // need no mask of their own around the wait.
    const bool isHeld = handlingNow == static_cast<sig_atomic_t>(SignalHandling::held);
    sigset_t before;
    if (!isHeld)
        sigprocmask(SIG_SETMASK, &heldMask, &before);
    isInKeyWait = 1;
    const int ready = interruptAsKey != 0 ? -1 : ppoll(pfds, count, timeout, &waitMask);
    isInKeyWait = 0;
    if (!isHeld)
        sigprocmask(SIG_SETMASK, &before, nullptr);
    return waitEndOf(ready, pfds, count);
}

// Lets a held-back hang-up, termination or interrupt reach its handler: a hang-up
// wakes a waiting read as the input's end and its signal may still wait.
void takeHeldSignals() {
    sigset_t held;
    if (!isWaitMaskSet || sigprocmask(SIG_SETMASK, &waitMask, &held) != 0)
        return;
    sigprocmask(SIG_SETMASK, &held, nullptr);
}

// True when no key will come: the input is gone or a signal ends the run.
bool isReadingOver() {
    if (caughtSignal != 0)
        return true;
    if (!isInputGone())
        return false;
    takeHeldSignals();
    return true;
}

// Bytes read from the terminal ahead of curses, in one read of what was
// waiting, and handed out key by key before anything is read again: curses
// reads one byte per read, which makes a paste cost a read per byte.
struct ReadAhead {
    unsigned char bytes[4096] = {};
    int at = 0;  // the next byte to hand out
    int end = 0; // one past the last byte read
    // Curses may hold bytes it read past an Esc it gave back; while it
    // may, keys come through curses and nothing is read ahead of it.
    bool cursesHolds = false;
};
ReadAhead ahead;

// Keys given back to be read again, before the bytes read ahead, which came
// after them: the next key to read is the last in the array.
struct GivenBack {
    int keys[givenBackCapacity] = {};
    int count = 0;
};
GivenBack givenBack;

// Bytes that begin one of the terminal's key strings, or are one, as curses'
// keypad decoding knows them; made once the strings are known.
struct KeyStarts {
    bool made = false;
    bool starts[256] = {};
};
KeyStarts keyStarts;

// True when a key waits here that no read has taken: bytes read ahead, a
// key given back, or bytes curses may hold.
bool isKeyAhead() {
    return interruptAsKey != 0 || ahead.at < ahead.end || givenBack.count > 0 || ahead.cursesHolds;
}

// True when standard input has bytes to read now.
bool isInputReady() {
    pollfd pfd{STDIN_FILENO, POLLIN, 0};
    return poll(&pfd, 1, 0) > 0 && (pfd.revents & POLLIN) != 0;
}

bool isKeyStart(unsigned char byte) {
    if (!keyStarts.made) {
        for (int b = 1; b < 256; ++b) {
            const char one[2] = {static_cast<char>(b), '\0'};
            keyStarts.starts[b] = key_defined(one) != 0;
        }
        // Kept once the strings are there: before keypad mode is first
        // set curses may not know them yet.
        keyStarts.made = keyStarts.starts[keyEscape];
    }
    return keyStarts.starts[byte];
}

// Reads what the terminal has waiting, when nothing is read ahead, held
// back or left with curses; isKnownReady spares the look when a wait has
// just found input. True when bytes came.
bool readAhead(bool isKnownReady = false) {
    if (isKeyAhead() || (!isKnownReady && !isInputReady()))
        return false;
    const ssize_t got = read(STDIN_FILENO, ahead.bytes, sizeof ahead.bytes);
    ahead.at = 0;
    ahead.end = got > 0 ? static_cast<int>(got) : 0;
    return got > 0;
}

// Waits until the deadline for more bytes of a key string that the bytes
// read ahead only begin, and adds them. False when none came in time.
bool readMoreBefore(Clock::time_point deadline) {
    // Bytes handed out already make room; none is moved onto itself.
    if (ahead.at > 0) {
        std::memmove(ahead.bytes, ahead.bytes + ahead.at,
                     static_cast<size_t>(ahead.end - ahead.at));
        ahead.end -= ahead.at;
        ahead.at = 0;
    }
    if (ahead.end >= static_cast<int>(sizeof ahead.bytes))
        return false;
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        pollfd pfd{STDIN_FILENO, POLLIN, 0};
        const int ready = poll(&pfd, 1, left.count() > 0 ? static_cast<int>(left.count()) : 0);
        if (ready < 0 && errno == EINTR && left.count() > 0)
            continue;
        if (ready <= 0 || (pfd.revents & POLLIN) == 0)
            return false;
        const ssize_t got = read(STDIN_FILENO, ahead.bytes + ahead.end,
                                 sizeof ahead.bytes - static_cast<size_t>(ahead.end));
        if (got <= 0)
            return false;
        ahead.end += static_cast<int>(got);
        return true;
    }
}

// Curses' keypad decoding over the bytes read ahead: the shortest key
// string they begin with gives its key; bytes that begin no key string give
// their first byte. Bytes that only begin a key string wait for the rest
// up to the escape delay, as curses waits.
int decodeKeyAhead() {
    const unsigned char first = ahead.bytes[ahead.at];
    if (!isKeyStart(first)) {
        ++ahead.at;
        return first;
    }
    const auto deadline = Clock::now() + std::chrono::milliseconds(get_escdelay());
    char candidate[32] = {};
    for (int n = 1;; ++n) {
        if (ahead.at + n > ahead.end && !readMoreBefore(deadline))
            break;
        if (n >= static_cast<int>(sizeof candidate))
            break;
        candidate[n - 1] = static_cast<char>(ahead.bytes[ahead.at + n - 1]);
        candidate[n] = '\0';
        const int code = key_defined(candidate);
        if (code > 0) {
            ahead.at += n;
            return code;
        }
        if (code == 0)
            break;
    }
    ++ahead.at;
    return first;
}

// The next key from what is held back or read ahead, ERR when neither
// holds one. A read from a window that is not a pad updates the terminal
// first when the window has changed, as curses' own read does.
int takeKeyAhead(WINDOW *win) {
    if (interruptAsKey != 0) {
        interruptAsKey = 0;
        return keyCtrlC;
    }
    if (givenBack.count > 0)
        return givenBack.keys[--givenBack.count];
    if (ahead.at >= ahead.end)
        return ERR;
    if (!is_pad(win) && is_wintouched(win))
        wrefresh(win);
    const int key = is_keypad(win) ? decodeKeyAhead() : ahead.bytes[ahead.at++];
    // Curses turns a return into a newline as it reads.
    return key == '\r' ? '\n' : key;
}

// wgetch, noting when curses may hold bytes read past the key it gave: an
// Esc, or another byte that begins a key string, comes back alone when
// what followed it was no key string, and those bytes stay with curses.
int readThroughCurses(WINDOW *win) {
    const int key = wgetch(win);
    if (key == ERR)
        ahead.cursesHolds = false;
    else if (key >= 0 && key < 256 && isKeyStart(static_cast<unsigned char>(key)))
        ahead.cursesHolds = true;
    return key;
}

// The next key, held back, read ahead or through curses within ms
// milliseconds; ERR when none came, the terminal gone or not.
int takeOrReadWithin(WINDOW *win, int ms) {
    const int key = takeKeyAhead(win);
    if (key != ERR)
        return key;
    wtimeout(win, ms);
    return readThroughCurses(win);
}

// The next key if one is there within ms milliseconds, ERR otherwise.
int readKeyWithin(WINDOW *win, int ms) {
    if (caughtSignal != 0)
        return keyGone;
    const int key = takeOrReadWithin(win, ms);
    if (key == ERR && isReadingOver())
        return keyGone;
    return key;
}

// The next key if one is there before the deadline; what curses holds
// already is there even when the deadline has passed.
int readKeyBefore(WINDOW *win, Clock::time_point deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    return readKeyWithin(win, left.count() > 0 ? static_cast<int>(left.count()) : 0);
}

// Reads the rest of a sequence after its introducer, "[" or "O", up to the
// deadline: a byte that comes later is not part of it. ERR when it ended
// or stopped coming; keyPadEnter for Esc O M, which terminals send for the
// keypad's Enter whether or not their description names it; otherwise the
// key that broke it off, which is the caller's to handle.
int readSequenceRest(WINDOW *win, int introducer, Clock::time_point deadline) {
    bool bare = true; // no parameter bytes so far
    for (;;) {
        const int key = readKeyBefore(win, deadline);
        if (isSequenceFinalByte(key))
            return introducer == 'O' && bare && key == 'M' ? keyPadEnter : ERR;
        if (!isSequenceInnerByte(key))
            return key;
        bare = false;
    }
}

// readKey, also telling when the read that gave the key began: the bytes
// of a sequence started by that key come within the escape delay of it.
int readKeyNotingStart(WINDOW *win, Clock::time_point &began) {
    // Curses only looks; the wait is a poll, so that a descriptor another
    // program left non-blocking cannot turn it into a spin.
    // Before the first wait only what is there is taken: a terminal that is
    // gone ends the wait at once, and is told after it.
    bool waited = false;
    for (;;) {
        began = Clock::now();
        const int key =
            waited || caughtSignal != 0 ? readKeyWithin(win, 0) : takeOrReadWithin(win, 0);
        if (key != ERR)
            return key; // keyGone among them
        waited = true;
        // Whatever came is read at once: a key's escape sequence in one
        // read rather than one per byte. A signal that ended the wait (a
        // new size) is curses' to report, at the next read.
        switch (waitForInput()) {
        case WaitEnd::input: readAhead(true); break;
        case WaitEnd::watched: return keyWatched;
        case WaitEnd::timedOut: return keyTimedOut;
        case WaitEnd::other: break;
        }
    }
}

// The next key past the escape sequences curses did not decode, whose
// bytes are read and dropped; a lone Esc gives keyEscape when loneEsc is
// set and is passed over otherwise.
int readKeyPastSequences(WINDOW *win, bool loneEsc, bool altSix = false) {
    Clock::time_point began;
    int key = readKeyNotingStart(win, began);
    while (key == keyEscape) {
        // Curses has waited for a sequence after the Esc already, so what
        // it gathered is there at once; the rest has until the escape delay
        // from the Esc runs out, and once curses waited the whole delay no
        // later byte belongs to the sequence.
        const auto deadline = began + std::chrono::milliseconds(get_escdelay());
        key = readKeyWithin(win, 0);
        if (key == ERR && loneEsc)
            return keyEscape; // nothing came within the escape delay
        if (key == '6' && altSix)
            return keyAlt6;
        if (key == '[' || key == 'O')
            key = readSequenceRest(win, key, deadline);
        if (key == ERR)
            key = readKeyNotingStart(win, began);
    }
    return key;
}

} // namespace

void catchHangUpTerminationAndInterrupt() {
    sigset_t caught;
    sigemptyset(&caught);
    isShellModesKept = tcgetattr(STDIN_FILENO, &shellModes) == 0;
    for (int sig : {SIGHUP, SIGTERM, SIGINT}) {
        struct sigaction old {};
        if (sigaction(sig, nullptr, &old) != 0 || old.sa_handler == SIG_IGN)
            continue;
        struct sigaction act {};
        act.sa_handler = noteSignal;
        sigemptyset(&act.sa_mask);
        if (sigaction(sig, &act, nullptr) == 0)
            sigaddset(&caught, sig);
    }
    // Held back until a key read waits in ppoll, which lets them in: a
    // signal between the test of the flag and the wait cannot be missed.
    if (sigprocmask(SIG_BLOCK, &caught, &waitMask) != 0)
        return;
    sigprocmask(SIG_SETMASK, nullptr, &heldMask);
    for (int sig : {SIGHUP, SIGTERM, SIGINT})
        sigdelset(&waitMask, sig);
    isWaitMaskSet = true;
}

void noteTerminalExit() {
    exitLength = 0;
    appendCapability("sgr0");
    appendCapability("cnorm");
    appendCapability("rmkx");
    appendCapability("rmcup");
}

SignalHandling setSignalHandling(SignalHandling handling) {
    const auto before = static_cast<SignalHandling>(handlingNow);
    if (!isWaitMaskSet || handling == before)
        return before;
    // Blocked while the handling changes, so the handler sees one or the
    // other; held, they are blocked already.
    if (before != SignalHandling::held)
        sigprocmask(SIG_SETMASK, &heldMask, nullptr);
    if (before == SignalHandling::stopsFileWork)
        resumeFileWork();
    handlingNow = static_cast<sig_atomic_t>(handling);
    // A signal caught before the work began stops it at its first step.
    if (handling == SignalHandling::stopsFileWork && caughtSignal != 0)
        stopFileWork();
    if (handling != SignalHandling::held)
        sigprocmask(SIG_SETMASK, &waitMask, nullptr);
    return before;
}

bool isSignalCaught() {
    return caughtSignal != 0;
}

void endByInterrupt() {
    caughtSignal = SIGINT;
}

void shortenEscapeDelay() {
    if (std::getenv("ESCDELAY") == nullptr)
        set_escdelay(escapeDelayMs);
}

void endOnCaughtSignal() {
    const int sig = caughtSignal;
    if (sig == 0)
        return;
    setSignalHandling(SignalHandling::held);
    if (!isendwin())
        endwin();
    signal(sig, SIG_DFL);
    raise(sig); // held back: pending until the mask below lets it in
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, sig);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
    _exit(128 + sig); // not reached: the default action ends the program
}

bool isInputGone() {
    pollfd pfd{STDIN_FILENO, POLLIN, 0};
    if (poll(&pfd, 1, 0) < 0)
        return false;
    if ((pfd.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0)
        return true;
    int pending = 0;
    // Readable with nothing to read is the end of the input. A device such
    // as /dev/null cannot count what it holds: just after a failed read,
    // readable there means a read gives end of file again.
    return (pfd.revents & POLLIN) != 0 &&
           (ioctl(STDIN_FILENO, FIONREAD, &pending) != 0 || pending == 0);
}

int readKey(WINDOW *win) {
    Clock::time_point began;
    return readKeyNotingStart(win, began);
}

namespace {

// The code curses decodes the key string of a terminfo capability to; 0
// when the terminal's description has none.
int codeOfKeyCapability(const char *name) {
    const char *value = tigetstr(name);
    if (value == nullptr || value == reinterpret_cast<const char *>(-1))
        return 0;
    return std::max(key_defined(value), 0);
}

} // namespace

int fixedKeyOf(int code) {
    if (code <= KEY_MAX) // curses' own constants; extended keys are numbered above
        return code;
    if (code == codeOfKeyCapability("kHOM5"))
        return keyCtrlHome;
    if (code == codeOfKeyCapability("kEND5"))
        return keyCtrlEnd;
    return code;
}

bool isKeyWaiting() {
    return isKeyAhead() || isInputReady();
}
int readWaitingKey(WINDOW *win) {
    return takeOrReadWithin(win, 0);
}
int roomToGiveBack() {
    return givenBackCapacity - givenBack.count;
}
bool putBackKeys(const int *keys, int count) {
    if (count > roomToGiveBack())
        return false;
    // Stored last first, so that the first of them is read next.
    for (int i = count - 1; i >= 0; --i)
        givenBack.keys[givenBack.count++] = keys[i];
    return true;
}
void putBackKey(int key) {
    // A key just read always has room: its read left at least that.
    (void)putBackKeys(&key, 1);
}
int readTypedKey(WINDOW *win) {
    return readKeyPastSequences(win, false);
}

int readCommandKey(WINDOW *win) {
    return readKeyPastSequences(win, true);
}

int readCommandKeyOrWatch(WINDOW *win, int fd, int ms) {
    alsoWaited = AlsoWaited{fd, ms >= 0, Clock::now() + std::chrono::milliseconds(ms)};
    const int key = readCommandKey(win);
    alsoWaited = AlsoWaited{};
    return key;
}

int readKeyInBurst(WINDOW *win, WINDOW *pad, bool isEscapeAKey, bool altSix) {
    if (pad != nullptr) {
        // What waits is read at once, so a paste costs a read per chunk.
        readAhead();
        const int key = readKeyWithin(pad, 0);
        // An Esc may begin a sequence still to come, which its read waits
        // for: it is read again through win, after the terminal's update.
        if (key != ERR && key != keyEscape)
            return key;
        if (key == keyEscape)
            putBackKey(key);
    }
    wrefresh(win);
    if (altSix)
        return readKeyPastSequences(win, isEscapeAKey, true);
    return isEscapeAKey ? readCommandKey(win) : readTypedKey(win);
}
