// The editor's pieces below run and getSaveLoc: its state, the text buffer
// primitives, the display and screen probes, and the one-key handler that
// the unit tests, the fuzzer and the benchmark drive directly.
#pragma once

#include <curses.h>

#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "fileman.h"
#include "texted.h"

// Bytes in the text buffer; the text holds one fewer, then its terminator.
constexpr int textCapacity = 1048576;

// editKey's value while the loop goes on (a blank, not a key that ends it).
constexpr int idleKey = ' ';

// Owns one curses window and deletes it on every way out.
struct WindowCloser {
    void operator()(WINDOW *win) const { delwin(win); }
};
using WindowHandle = std::unique_ptr<WINDOW, WindowCloser>;

// The edits made to the text since the last pass, as the buffer primitives
// record them: enough to tell which kept offsets still hold.
struct TextChanges {
    int lowest = INT_MAX;      // lowest offset changed; INT_MAX for none
    int count = 0;             // edits made
    int lastPos = 0;           // where the last edit was
    bool lastInserted = false; // it opened a gap (whose byte the caller stored), or removed one
    char lastRemoved = '\0';   // the byte it removed
};

// A newline kept between passes: the first at or after from, or none up to
// the text's end.
struct KeptNewline {
    bool known = false; // at holds; otherwise it is searched for again
    int from = 0;       // where the search began
    int at = -1;        // the newline's offset, -1 for none
};

// Where the window's top lies in the text, kept between passes while the
// text before it stays as it was (the lowest change lies after it) and the
// width is the one it was counted for.
struct TopAnchor {
    int width = 0;    // display-line width counted for; 0 when nothing is kept
    int newline = -1; // the newline before the line of the first shown display line, -1 for none
    int lines = 0;    // display lines before the byte after it
    int newlines = 0; // newlines up to and including it
    KeptNewline end;  // the newline that ends that line
};

// The probe byte's place, kept as the top's is: the newline whose count the
// probe looks for, and the next newline after the probe's start.
struct ProbeAnchor {
    bool known = false; // newline and newlines hold
    int newline = -1;   // the newlines-th newline, -1 for none (newlines 0)
    int newlines = 0;
    KeptNewline after; // the newline after it
    KeptNewline next;  // the first newline after the probe's start
};

// What printFromIndex drew on each text row in the last pass, so that a
// pass stages only the rows that changed.
struct RowCache {
    WINDOW *win = nullptr; // the window drawn; nothing kept when another is drawn
    int height = 0;        // its size when drawn
    int width = 0;
    std::vector<int> lengths; // bytes of each row's display line
    std::vector<char> bytes;  // the bytes, width - 2 a row
};

// The state of one call of run.
struct Editor {
    std::unique_ptr<char[]> textBuffer{new char[textCapacity]()}; // the text; all NUL after it
    const char *path = "";     // the file named to run, the prompt's initial text
    FileId heldShort;          // a loaded file the text could not hold whole
    WindowHandle editWin;      // the editor's window, keypad mode on
    Backdrop behind;           // repaints the screen around editWin after a new size
    int screenHeight = 0;      // rows of stdscr as last laid out
    int screenWidth = 0;       // columns of stdscr as last laid out
    int editHeight = 0;        // rows of editWin, read again on a new size
    int editWidth = 0;         // columns of editWin, read again on a new size
    int cursorRow = 1;         // window row of the cursor
    int cursorCol = 1;         // window column of the cursor
    int textPos = 0;           // text offset taken as the cursor's place, 0 to the length
    int textSize = 0;          // bytes of the text before its terminator, kept with every edit
    int topLine = 0;           // display line drawn on text row 1, never below 0
    int editKey = idleKey;     // the last key code; the loop ends on Ctrl-S or Ctrl-C
    std::string loadedText;    // the text as loaded, to tell whether it was changed
    bool terminalGone = false; // the loop ended because no key will come
    TextChanges changes;       // edits since the last pass
    TopAnchor top;             // the window's top as the last pass found it
    ProbeAnchor probe;         // the probe byte's place as the last pass found it
    RowCache rows;             // the rows the last pass drew
    WindowHandle keyPad;       // reads keys waiting in a burst without updating the terminal
};

// Length of the text in a buffer of textCapacity bytes.
int textLength(const char *buffer);
// Keeps the length of a text placed in the buffer by hand (loadText keeps
// its own), and forgets what the passes kept of the text before: every edit
// after it goes through the primitives, which keep textSize and record it.
void noteTextSize(Editor &ed);
// Opens a one-byte gap at pos (0 to size) of the text of size bytes, whose
// byte is NUL, and counts it in size; does nothing when the text is full or
// pos lies outside it. Only the bytes after pos move. The edit is recorded
// in changes when given; the caller stores the gap's byte at once.
void shiftElementsUp(char *buffer, int &size, int pos, TextChanges *changes = nullptr);
// Removes the byte at pos and counts it out of size; does nothing when pos
// is not inside the text. Only the bytes after pos move; the tail stays NUL.
// The edit is recorded in changes when given.
void shiftElementsDown(char *buffer, int &size, int pos, TextChanges *changes = nullptr);
// Loads the file at path into the editor's empty buffer; true when a
// regular file was opened. A file the text cannot hold whole is noted.
bool loadText(Editor &ed, const char *path);
// Saves the text to path in the saved layout (a final newline added when
// missing); false when nothing was saved or the save failed.
bool saveText(const char *buffer, const char *path, const FileId &keep);

// Offset of the first byte of display line topLine, or 0 when the text has
// no such line (editWidth of at least 3, as every editor window has).
int displayLineStart(const char *text, int topLine, int editWidth);
// The probe byte: column bytes past the (line - 1)-th newline after the
// start of line topLine; NUL when that lies outside the text.
char findCharInArray(const char *text, int line, int column, int topLine);
// The top of the editor's window, from one scan of the text: where display
// line topLine starts (as displayLineStart) and the status row's probe byte
// (as findCharInArray with line 2 and column 1).
struct WindowTop {
    int start = 0;
    char probe = '\0';
};
WindowTop findWindowTop(const char *text, int size, int topLine, int editWidth);
// The same answers from what the editor kept of the last pass, brought up
// to date with the edits since (which it then forgets): the text before the
// top is not read again, nor a long line to its end.
WindowTop findKeptWindowTop(Editor &ed);
// Column just after the last non-blank cell of a row (columns 1 to
// width - 1), 0 when none, width when the row is outside the window.
int findLastChar(WINDOW *win, int row, int width);
// True when every cell of the row from column to width - 2 is a plain blank.
bool isLastChar(WINDOW *win, int row, int column, int width);
// Number of spaces and newlines ending at pos, going back, less one.
int charToNewLine(const char *text, int pos);
// Erases the window and draws the text from start with the wrapping rule,
// staging the window and stdscr for the next terminal update.
void printFromIndex(WINDOW *win, const char *text, int start, int cursorRow, int cursorCol,
                    int topLine);
// The same cells, drawing only the rows that differ from what rows holds of
// the last pass into this window (all of them when it holds nothing of it),
// and keeping the rows drawn in rows.
void printFromIndex(WINDOW *win, const char *text, int start, int cursorRow, int cursorCol,
                    int topLine, RowCache &rows);
// Forgets the rows drawn, for a window that something else has drawn over:
// the next pass draws and stages every row.
void dropRowCache(Editor &ed);

// Entry steps after the mode changes: sizes, help row, editWin, state;
// false when the window could not be made.
bool openEditorWindow(Editor &ed);
// One pass before the key read: draw the text, write the status rows,
// place the cursor. Returns the window's top and probe byte it drew with.
WindowTop drawPass(Editor &ed);
// Acts on one key code as the key loop does, then keeps textPos in the text.
// The resize code lays the editor out again at the screen's present size.
void handleKey(Editor &ed, int key);
// Where the wrapping rule draws the byte at pos of the text (or the next
// byte typed there, for pos at the text's end): its display line, counted
// from 0, and its window column, for display lines of width bytes.
struct TextCell {
    int line = 0;
    int col = 1;
};
TextCell cellOfPos(const char *text, int pos, int width);
// True once the loop has ended (saved, quit, or the terminal is gone).
bool isEditorDone(const Editor &ed);
