// The help box: a list of keys per mode, drawn in a bordered window over
// the frame, scrolled when it does not fit.

#include "terminal/helpbox.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <span>

#include "terminal/geometry.h"
#include "terminal/keys.h"
#include "terminal/screensize.h"
#include "terminal/windowhandle.h"

namespace {

// Each string is one row of the box and an empty one a blank row. openBox sizes the window from
// the number of strings and the longest, so a row can be added without touching other code. The
// descriptions line up only because the spaces are typed to start them at column 18.
constexpr const char *browserLines[] = {
    "Keys of the browser",
    "",
    "Up, Down          move the highlight",
    "Page Up, Down     move the listing one entry",
    "Home, End         the first or the last entry",
    "Enter, Right      open the entry",
    "Left              go up one directory",
    "/                 find an entry whose name holds a text",
    "n, N              find the next or the previous one",
    "Ctrl-L            go to a path typed (Tab completes)",
    ".                 hide or show the names that begin with .",
    "s                 order: directory, name, time, size",
    "i                 show or hide the sizes and times",
    "Ctrl-N            a new file here",
    "Ctrl-P            copy the highlighted file",
    "Ctrl-V            paste the copy here",
    "Delete, F8        move the highlighted entry to the trash",
    "Shift-Delete, D   delete it for ever",
    "u                 put the latest one trashed here back",
    "F2, r             rename it (never over a name)",
    "F7, +             make a directory here",
    "Ctrl-D            the next colour theme",
    "F1, ?             this help",
    "q, Ctrl-C         quit",
    "",
    "At a question (y/n): only y answers yes",
    "",
    "In the prompts (Save to?, Find:, Go to:,",
    "Rename to:, New directory:)",
    "Enter             confirm",
    "Tab               complete the path's last part (Go to:)",
    "Esc, Ctrl-C       cancel",
    "Backspace, DEL    erase the byte before the cursor",
    "",
    "A text with no capital letter is found in any case.",
};

// These 15 rows and the border need 17, which is what frameRows leaves of a 24-row screen, so
// there the list shows without scrolling.
constexpr const char *viewerLines[] = {
    "Keys of the viewer",
    "",
    "Up, Down          one line back or on",
    "Page Up, Down     a page back or on",
    "Home, g           the first line",
    "End, G            the last page",
    "/, ?              find a text forwards or backwards",
    "n, N              the next or the previous match",
    "Ctrl-L            go to a line, or to N% of the file",
    "F                 follow the file as it grows",
    "Esc, Ctrl-C       stop a long count or search",
    "Left              back to the listing",
    "Ctrl-D            the next colour theme",
    "F1                this help",
    "q, Ctrl-C         quit",
};

constexpr const char *editorLines[] = {
    "Keys of the editor",
    "",
    "Left, Right       one character back or on",
    "Up, Down          the same column a row up or down",
    "Home              the start of the row",
    "End               the end of the line",
    "Ctrl-Home, End    the start or the end of the text",
    "Page Up, Down     scroll by one row",
    "Enter             break the line",
    "Backspace, DEL    erase the character before the cursor",
    "Delete            erase the one at the cursor (joins lines)",
    "Ctrl-Q            type the next key as it is",
    "Ctrl-Z, Ctrl-Y    undo, redo",
    "Shift-arrows      select",
    "Ctrl-^            set or drop the mark (Esc drops it)",
    "Ctrl-K            cut the selection or the line",
    "Ctrl-T, Alt-6     copy the selection or the line",
    "Ctrl-U            paste",
    "Ctrl-F            find (empty: the last text again)",
    "Ctrl-R            replace every match",
    "Ctrl-L            go to a line ($: the last)",
    "Ctrl-S            save (asks for the name) and leave",
    "Ctrl-O            save and go on editing",
    "Ctrl-C            quit (asks first when unsaved)",
    "F1                this help",
};

// The span points into arrays that last as long as the program, so the caller may keep it.
std::span<const char *const> linesOf(HelpKeys keys) {
    switch (keys) {
    case HelpKeys::viewer: return viewerLines;
    case HelpKeys::editor: return editorLines;
    // Leaves the switch for the return below, which also gives every path a value.
    case HelpKeys::browser: break;
    }
    return browserLines;
}

// Counts bytes, which equal cells only while the lists stay plain ASCII.
int widestLine(std::span<const char *const> lines) {
    size_t widest = 0;
    for (const char *line : lines)
        widest = std::max(widest, std::strlen(line));
    return static_cast<int>(widest);
}

// The box: lines from top on, inside a border, over the frame's place.
struct Box {
    WindowHandle win;
    int rows = 0; // text rows inside the border
    // Kept from 0 to the line count less rows, or at 0 when everything fits.
    int top = 0;  // first line shown
};

// Places the box for the present screen; false when it cannot be made.
bool openBox(Box &box, std::span<const char *const> lines, WINDOW *over) {
    int screenRows = 0;
    int screenCols = 0;
    getmaxyx(stdscr, screenRows, screenCols);
    // Two rows go to the border. The editor's 25 lines want 27 rows, but a 24-row screen gives 17,
    // so 15 lines show and the rest is scrolled to.
    const int height = std::min(static_cast<int>(lines.size()) + 2, frameRows(screenRows));
    // Four columns go to the border and one blank column inside it on each side.
    const int width = std::min(widestLine(lines) + 4, frameCols(screenCols));
    box.win.reset(newwin(height, width, frameTop, frameLeft));
    if (!box.win)
        return false;
    wbkgd(box.win.get(), getbkgd(over));
    // At least 1, so that a page move always advances.
    box.rows = std::max(height - 2, 1);
    // The caller's top may come from a smaller screen: 10 in the editor's list at 24 rows becomes
    // 0 at 34 rows, where all 25 lines fit.
    box.top = std::clamp(box.top, 0, std::max(static_cast<int>(lines.size()) - box.rows, 0));
    return true;
}

void drawBox(const Box &box, std::span<const char *const> lines) {
    WINDOW *win = box.win.get();
    // Cleared first, or a short line would keep the end of a longer one drawn there before.
    werase(win);
    wborder(win, 0, 0, 0, 0, 0, 0, 0, 0);
    const int width = getmaxx(win) - 4;
    for (int r = 0; r < box.rows && box.top + r < static_cast<int>(lines.size()); ++r) {
        // The move fails when the window has no such row, and the line is then skipped. The count
        // is held at 0 or more because curses takes -1 as the whole string.
        if (wmove(win, r + 1, 2) != ERR)
            waddnstr(win, lines[static_cast<size_t>(box.top + r)], std::max(width, 0));
    }
    wrefresh(win);
}

// Scrolls for the four moving keys; false for any other key.
bool scrollBox(Box &box, int key, int lineCount) {
    const int last = std::max(lineCount - box.rows, 0);
    switch (key) {
    // A move that is already at its limit still returns true, so pressing Up on the first line
    // does not close the box.
    case keyUp: box.top = std::max(box.top - 1, 0); return true;
    case keyDown: box.top = std::min(box.top + 1, last); return true;
    case keyPageUp: box.top = std::max(box.top - box.rows, 0); return true;
    case keyPageDown: box.top = std::min(box.top + box.rows, last); return true;
    default: return false;
    }
}

} // namespace

HelpEnd showHelpBox(HelpKeys keys, WINDOW *over, int &top) {
    const std::span<const char *const> lines = linesOf(keys);
    Box box;
    box.top = top;
    if (!openBox(box, lines, over))
        return HelpEnd::closed;
    // Without keypad mode an arrow's escape sequence would not be decoded, and readCommandKey
    // would drop it instead of returning a key that scrolls.
    keypad(box.win.get(), TRUE);
    int rows = 0;
    int cols = 0;
    // The size the box was laid out for, against which a resize key is checked.
    getmaxyx(stdscr, rows, cols);
    for (;;) {
        drawBox(box, lines);
        const int key = readCommandKey(box.win.get());
        if (key == keyGone)
            return HelpEnd::gone;
        if (key == keyResize) {
            if (isSizeUnchanged(rows, cols))
                continue;
            // The box is not laid out again here, since what lies under it must be repainted
            // first; top already holds the place to reopen at.
            return waitWhileTooSmall(false) == SmallWait::gone ? HelpEnd::gone : HelpEnd::resized;
        }
        if (!scrollBox(box, key, static_cast<int>(lines.size())))
            return HelpEnd::closed;
        // Stored after each scroll, so the caller has the position however the box is left.
        top = box.top;
    }
}
