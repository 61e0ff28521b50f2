// The editor's pieces below run: its state, the text buffer
// primitives, the display and screen probes, and the one-key handler that
// the unit tests, the fuzzer and the benchmark drive directly.
#pragma once

#include <curses.h>
#include <sys/stat.h>

#include <memory>
#include <string>
#include <vector>

#include "editor/displaylines.h"
#include "editor/editor.h"
#include "editor/history.h"
#include "editor/selection.h"
#include "files/fdhandle.h"
#include "files/save.h"
#include "terminal/screen.h"
#include "terminal/windowhandle.h"

// editKey's value while the loop goes on (a blank, not a key that ends it).
constexpr int idleKey = ' ';
// stdscr row of the position status, where a save shows the name saved to.
constexpr int statusLine = 1;

// Why the loaded file is never saved over: what of it the text lacks.
enum class HeldShort {
    whole,      // nothing: the text holds the whole file
    tooLong,    // only its start fits in the text
    nulByte,    // the text ends at its first NUL byte
    unreadable, // it could not be read (whole): heldError says why
};

// What printFromIndex drew on each text row in the last pass, so that a
// pass stages only the rows that changed.
struct RowCache {
    WINDOW *win = nullptr; // the window drawn; nothing kept when another is drawn
    int height = 0;        // its size when drawn
    int width = 0;
    std::vector<int> lengths;       // bytes of each row's display line
    std::vector<char> bytes;        // the bytes, width - 2 a row
    std::vector<TextSpan> selected; // the columns of each row drawn as selected
    int start = -1;                 // the text offset the first row began at
    int secondStart = -1;           // and the second: a window scrolled by a row begins there
};

// The state of one call of run.
struct Editor {
    std::unique_ptr<char[]> textBuffer{new char[textCapacity]()}; // the text; all NUL after it
    const char *path = ""; // the file named to run, the prompt's initial text
    FileId forbiddenFile;  // a loaded file the text could not hold whole: never saved over
    HeldShort heldWhy = HeldShort::whole; // what of forbiddenFile the text lacks
    int heldError = 0;                    // for unreadable: the errno
    bool loadedKnown = false;             // a regular file stood at path at load
    struct stat loadedSeen {};            // what stat showed of it then
    std::string askedPath;          // a name a save asked about ("Ctrl-S again"), empty for none
    bool askedExists = false;       // a file stood there when it asked
    struct stat askedSeen {};       // what stat showed of it then
    WindowHandle editWin;           // the editor's window, keypad mode on
    ScreenBehind *behind = nullptr; // the screen around editWin, drawn again after a new size
    int screenHeight = 0;           // rows of stdscr as last laid out
    int screenWidth = 0;            // columns of stdscr as last laid out
    int editHeight = 0;             // rows of editWin, read again on a new size
    int editWidth = 0;              // columns of editWin, read again on a new size
    int cursorRow = 1;              // window row of the cursor
    int cursorCol = 1;              // window column of the cursor
    int textPos = 0;                // text offset taken as the cursor's place, 0 to the length
    int textSize = 0;               // bytes of the text before its terminator, kept with every edit
    int topLine = 0;                // display line drawn on text row 1, never below 0
    int editKey = idleKey;          // the last key code; the loop ends on Ctrl-S or Ctrl-C
    std::string loadedText;         // the text as loaded, to tell whether it was changed
    bool terminalGone = false;      // the loop ended because no key will come
    bool windowLost = false;        // the loop ended because a new window could not be created
    KeptPlaces kept;                // the window's top and probe byte's place from the last pass
    RowCache rows;                  // the rows the last pass drew
    WindowHandle keyPad;            // reads keys waiting in a burst without updating the terminal
    int goalCol = 0;                // the column a run of Up and Down keeps, 0 between runs
    long keysHandled = 0;           // keys handled so far (a new size is none)
    long quitAskedAt = -1;          // keysHandled when the unsaved-text question was on the screen
    bool verbatimNext = false;      // after Ctrl-Q: the next key's byte is typed as it is
    std::string savedPath;          // the name Ctrl-O saved to, which path then points at
    History history;                // the changes since the load, for undo and redo
    Selection selection;            // the selection and the run of cuts
    long textEdits = 0;             // edits made to the text, undo's and redo's included
};

// The text holds its capacity: one byte less than the buffer, for the terminator.
bool isTextFull(int size);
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
bool saveText(const char *buffer, const char *path, const FileId &forbidden,
              SaveFailure *why = nullptr);

// Column just after the last non-blank cell of a row (columns 1 to
// width - 1), 0 when none, width when the row is outside the window.
int findLastChar(WINDOW *win, int row, int width);
// True when every cell of the row from column to width - 2 is a plain blank.
bool isLastChar(WINDOW *win, int row, int column, int width);
// Erases the window and draws the text from start with the wrapping rule,
// the bytes of selected marked as selected, staging the window and stdscr
// for the next terminal update.
void printFromIndex(WINDOW *win, const char *text, int start, int cursorRow, int cursorCol,
                    int topLine, TextSpan selected = {});
// The same cells, drawing only the rows that differ from what rows holds of
// the last pass into this window (all of them when it holds nothing of it),
// their selected cells included, and keeping the rows drawn in rows.
void printFromIndex(WINDOW *win, const char *text, int start, int cursorRow, int cursorCol,
                    int topLine, RowCache &rows, TextSpan selected = {});
// Forgets the rows drawn, for a window that something else has drawn over:
// the next pass draws and stages every row.
void dropRowCache(Editor &ed);

// Puts the cursor on textPos's cell by the wrapping rule, with topLine
// moved as little from where it was as shows that cell's display line.
void placeCursorOnTextPos(Editor &ed);
// Entry steps after the mode changes: sizes, help row, editWin, state;
// false when the window could not be made.
bool openEditorWindow(Editor &ed);
// One pass before the key read: draw the text, write the status rows,
// place the cursor. Returns the window's top and probe byte it drew with.
WindowTop drawPass(Editor &ed);
// Acts on one key code as the key loop does, then keeps textPos in the text.
// The resize code lays the editor out again at the screen's present size.
void handleKey(Editor &ed, int key);
// True once the loop has ended (saved, quit, or the terminal is gone).
bool isEditorDone(const Editor &ed);
// A window that cannot be created ends the run, and then the program.
void endForLostWindow(Editor &ed);
// The editor as the screen behind a prompt or box: laid out, drawn and staged.
void repaintEditor(Editor &ed);
