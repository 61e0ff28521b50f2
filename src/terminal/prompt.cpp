// The one-line prompts: a small bordered box with a title, one field of
// bytes edited at its cursor, and the line under it. A new size ends an ask
// with the field kept, so the caller repaints its own screen and asks again.

#include "terminal/prompt.h"

#include <curses.h>

#include <algorithm>
#include <cstring>
#include <optional>

#include "terminal/display.h"
#include "terminal/geometry.h"
#include "terminal/keys.h"
#include "terminal/notice.h"
#include "terminal/screensize.h"
#include "terminal/windowhandle.h"

namespace {

constexpr int promptRows = 8;  // height of the prompt window
constexpr int promptCols = 40; // width of the prompt window
constexpr int fieldRow = 3;    // prompt row of the input field
constexpr int fieldCol = 2;    // prompt column of the field's first byte
constexpr int fieldCells = 36; // cells the field shows; the cursor may stand after them
constexpr int lineRow = 4;     // prompt row of the line under the field
constexpr const char *saveTitle = "Save to?";
constexpr const char *findTitle = "Find:";
constexpr const char *renameTitle = "Rename to:";
constexpr const char *newDirectoryTitle = "New directory:";
constexpr const char *goToTitle = "Go to:";
constexpr int keyTab = 9;
constexpr const char *findBackTitle = "Find backwards:";
constexpr const char *goToLineTitle = "Go to line:";

// One ask's box.
struct Box {
    int screenRows = 0; // the screen's size the box was placed for
    int screenCols = 0;
    WindowHandle win;   // the prompt window
    WindowHandle field; // its field cells, row 3 from column 2; deleted before win
};

enum class Opened { yes, noRoom, noWindow };

// Places the window where the caller's size puts it, moved to fit on the
// screen.
Opened openBox(Box &box, int width, int height) {
    int rows = 0;
    int cols = 0;
    getmaxyx(stdscr, rows, cols);
    if (rows < promptRows || cols < promptCols)
        return Opened::noRoom;
    box.screenRows = rows;
    box.screenCols = cols;
    const int top = std::clamp(height / 2 - 4, 0, rows - promptRows);
    const int left = std::clamp(width / 2 - 20, 0, cols - promptCols);
    box.win.reset(newwin(promptRows, promptCols, top, left));
    if (!box.win)
        return Opened::noWindow;
    // Drawing into the field alone cannot spill onto the border or the line.
    box.field.reset(derwin(box.win.get(), 1, fieldCells, fieldRow, fieldCol));
    if (!box.field)
        return Opened::noWindow;
    // Keys as single codes, so that none of a sequence's bytes is typed.
    keypad(box.win.get(), TRUE);
    return Opened::yes;
}

void drawTitleAndLine(const Box &box, const char *title) {
    WINDOW *win = box.win.get();
    if (wmove(win, 1, 1) != ERR)
        waddnstr(win, title, -1);
    if (wmove(win, lineRow, fieldCol) != ERR)
        whline(win, 0, fieldCells);
    wmove(win, fieldRow, fieldCol);
}

// The box as it first appears, sent to the terminal at once.
void drawBoxFrame(const Box &box, const char *title) {
    WINDOW *win = box.win.get();
    wborder(win, 0, 0, 0, 0, 0, 0, 0, 0);
    wrefresh(stdscr);
    wrefresh(win);
    drawTitleAndLine(box, title);
}

// Shows the bytes before the cursor that fit, so the cursor after them
// stays inside, and as many after it as the field has cells left.
void drawField(const Box &box, const PromptField &f) {
    WINDOW *field = box.field.get();
    werase(field);
    const int first = std::max(f.cursor - fieldCells, 0);
    const int shown = std::min(f.length - first, fieldCells);
    drawByteCells(field, 0, 0, f.text.get() + first, shown, true);
    wsyncup(field);
    wmove(box.win.get(), fieldRow, fieldCol + f.cursor - first);
}

// A byte the full field cannot take is refused with the bell, so that the
// Backspaces meant for it are not spent on the text before it unawares.
void insertByte(PromptField &f, unsigned char byte) {
    if (f.length >= promptCapacity - 1) {
        beep();
        return;
    }
    char *text = f.text.get();
    std::memmove(text + f.cursor + 1, text + f.cursor, static_cast<size_t>(f.length - f.cursor));
    text[f.cursor++] = static_cast<char>(byte);
    text[++f.length] = '\0';
}

void eraseBeforeCursor(PromptField &f) {
    if (f.cursor == 0)
        return;
    char *text = f.text.get();
    std::memmove(text + f.cursor - 1, text + f.cursor, static_cast<size_t>(f.length - f.cursor));
    --f.cursor;
    text[--f.length] = '\0';
}

// One key: an end, or none while the prompt stays open; the field redrawn
// and staged after an edit, for the key read to send.
std::optional<PromptEnd> handlePromptKey(const Box &box, PromptField &f, int key,
                                         bool tabCompletes) {
    clearNotice(); // a notice lasts until the next key
    if (key == keyTab && tabCompletes)
        return PromptEnd::completing;
    switch (key) {
    case keyEnter:
    case keyPadEnter: return PromptEnd::confirmed;
    case keyCtrlC:
    case keyEscape:
    case keyGone: return PromptEnd::cancelled;
    case keyDel:
    case keyBackspace: eraseBeforeCursor(f); break;
    default:
        if (!isTypedCode(key))
            return std::nullopt; // curses' codes for other keys type nothing
        insertByte(f, static_cast<unsigned char>(key));
        break;
    }
    drawField(box, f);
    // Staged only: the key read updates the terminal once no key waits.
    wnoutrefresh(stdscr);
    wnoutrefresh(box.win.get());
    return std::nullopt;
}

// A new terminal size: keys are discarded while it is too small; then the
// ask ends as resized, the box gone and the field kept, for the caller to
// repaint behind and ask again. A signal that leaves the size as it was
// changes nothing.
std::optional<PromptEnd> followPromptSize(const Box &box) {
    if (isSizeUnchanged(box.screenRows, box.screenCols))
        return std::nullopt;
    if (waitWhileTooSmall(false) == SmallWait::gone)
        return PromptEnd::cancelled;
    return PromptEnd::resized;
}

// Blanks the prompt's area; the caller draws over it. Not on a screen too
// small, as the terminal left when it went away during the wait: the box
// may lie past its edge, and curses would copy it outside the screen's rows.
void closeBox(const Box &box) {
    if (isScreenTooSmall())
        return;
    wclear(box.win.get());
    wrefresh(stdscr);
    wrefresh(box.win.get());
}

// Draws the box open over the caller's screen. After a new size it goes
// over the screen the caller has just staged, and the key read's refresh
// brings it all to the terminal in one update, repainting every cell.
void showBox(const Box &box, PromptField &f, const char *title) {
    if (f.reopening) {
        wborder(box.win.get(), 0, 0, 0, 0, 0, 0, 0, 0);
        drawTitleAndLine(box, title);
        drawField(box, f);
        clearok(curscr, TRUE);
        wnoutrefresh(stdscr);
        f.reopening = false;
        return;
    }
    drawBoxFrame(box, title);
    raw(); // Ctrl-C arrives as a key that cancels
    drawField(box, f);
}

// Edits the field in a box titled title until the ask ends; Tab ends it
// as completing where tabCompletes, else it is typed.
PromptEnd askInBox(int width, int height, PromptField &f, const char *title,
                   bool tabCompletes = false) {
    Box box;
    switch (openBox(box, width, height)) {
    case Opened::yes: break;
    case Opened::noRoom: return PromptEnd::cancelled;
    case Opened::noWindow: return PromptEnd::windowLost;
    }
    showBox(box, f, title);
    // Keys that wait in a burst are read through it; it decodes them as the box does.
    const WindowHandle keyPad(newpad(1, 1));
    if (keyPad)
        keypad(keyPad.get(), TRUE);
    std::optional<PromptEnd> end;
    while (!end) {
        // Esc cancels here, as in every prompt.
        const int key = readKeyInBurst(box.win.get(), keyPad.get(), true);
        end = key == keyResize ? followPromptSize(box) : handlePromptKey(box, f, key, tabCompletes);
    }
    if (*end == PromptEnd::resized) {
        f.reopening = true;
        return *end;
    }
    closeBox(box);
    return *end;
}

} // namespace

void fillField(PromptField &field, const char *initialText) {
    const bool empty = initialText == nullptr || std::strcmp(initialText, cancelMarker) == 0;
    const size_t length = empty ? 0 : strnlen(initialText, promptCapacity - 1);
    std::memcpy(field.text.get(), empty ? "" : initialText, length);
    field.text[length] = '\0';
    field.length = static_cast<int>(length);
    field.cursor = field.length;
}

PromptEnd askSaveLoc(int width, int height, PromptField &field) {
    return askInBox(width, height, field, saveTitle);
}

PromptEnd askFind(int width, int height, PromptField &field) {
    return askInBox(width, height, field, findTitle);
}

PromptEnd askRenameTo(int width, int height, PromptField &field) {
    return askInBox(width, height, field, renameTitle);
}

PromptEnd askNewDirectory(int width, int height, PromptField &field) {
    return askInBox(width, height, field, newDirectoryTitle);
}

PromptEnd askGoTo(int width, int height, PromptField &field) {
    return askInBox(width, height, field, goToTitle, true);
}

PromptEnd askTitled(int width, int height, PromptField &field, const char *title) {
    return askInBox(width, height, field, title);
}

PromptEnd askFindBackwards(int width, int height, PromptField &field) {
    return askInBox(width, height, field, findBackTitle);
}

PromptEnd askGoToLine(int width, int height, PromptField &field) {
    return askInBox(width, height, field, goToLineTitle);
}
