// The too-small notice and the wait behind it, shared by the browser, the
// editor and the prompt, so every mode says and does the same.

#include "terminal/screensize.h"

#include <curses.h>
#include <term.h> // last: it defines a macro for every capability's name
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "terminal/geometry.h"
#include "terminal/keys.h"
#include "terminal/windowhandle.h"

namespace {

// Writes the text on the window's rows from the top, broken at spaces:
// a word is cut only where it is wider than a row.
void drawWordWrapped(WINDOW *win, const char *text) {
    const size_t width = static_cast<size_t>(std::max(getmaxx(win), 1));
    const size_t n = std::strlen(text);
    size_t at = 0;
    for (int row = 0; row < getmaxy(win) && at < n; ++row) {
        size_t take = std::min(n - at, width);
        if (at + take < n) {
            size_t space = take;
            while (space > 0 && text[at + space] != ' ')
                --space;
            if (space > 0)
                take = space;
        }
        if (wmove(win, row, 0) != ERR)
            waddnstr(win, text + at, static_cast<int>(take));
        at += take;
        while (text[at] == ' ')
            ++at;
    }
}

// A window over the whole screen in the default colours, cleared, with the
// notice on its first rows. Made anew for each size, as curses has just
// cut or grown every window to the new screen.
WindowHandle showNotice() {
    WindowHandle win(newwin(0, 0, 0, 0));
    if (!win)
        return win;
    keypad(win.get(), TRUE); // an arrow key is one code to discard, not several
    // The terminal's contents after a change of size are unknown: repaint all.
    clearok(win.get(), TRUE);
    // With the smallest size the layout allows.
    char text[64];
    std::snprintf(text, sizeof text, "dirpad needs a terminal of at least %dx%d", minBrowserCols,
                  minBrowserRows);
    drawWordWrapped(win.get(), text);
    wrefresh(win.get());
    return win;
}

// What colour pair 0 stood for before the notice.
struct ColourPairZero {
    bool coloured = false;
    short fg = 0;
    short bg = 0;
};

// The program redefines pair 0, the pair of every plain cell; the notice's
// plain cells are to show in the terminal's own colours.
ColourPairZero useDefaultColours() {
    ColourPairZero kept;
    if (!has_colors())
        return kept;
    kept.coloured = pair_content(0, &kept.fg, &kept.bg) != ERR;
    assume_default_colors(-1, -1);
    return kept;
}

void restoreColours(const ColourPairZero &kept) {
    if (kept.coloured)
        assume_default_colors(kept.fg, kept.bg);
}

ColourPairZero heldColours; // pair 0 as it was before clearToDefaultColours

} // namespace

bool canTerminalPlaceText() {
    // A description of its own, dropped after: a screen already set up
    // keeps the one it has.
    TERMINAL *kept = cur_term;
    int error = 0;
    bool can = true;
    if (setupterm(nullptr, STDOUT_FILENO, &error) == OK) {
        const char *move = tigetstr("cup");
        can = move != nullptr && move != reinterpret_cast<char *>(-1);
        del_curterm(cur_term);
    }
    set_curterm(kept);
    return can;
}

bool isScreenTooSmall() {
    int rows = 0;
    int cols = 0;
    getmaxyx(stdscr, rows, cols);
    return rows < minBrowserRows || cols < minBrowserCols;
}

SmallWait waitWhileTooSmall(bool quitOnQ) {
    if (!isScreenTooSmall())
        return SmallWait::resumed;
    const ColourPairZero kept = useDefaultColours();
    WindowHandle notice = showNotice();
    SmallWait end = SmallWait::resumed;
    for (;;) {
        const int key = readKey(notice ? notice.get() : stdscr);
        if (key == keyGone) {
            end = SmallWait::gone;
            break;
        }
        if (quitOnQ && key == keyQuit) {
            end = SmallWait::quit;
            break;
        }
        if (key != keyResize)
            continue;
        if (!isScreenTooSmall())
            break;
        notice.reset();
        notice = showNotice();
    }
    restoreColours(kept);
    return end;
}

bool isSizeUnchanged(int rows, int cols) {
    int nowRows = 0;
    int nowCols = 0;
    getmaxyx(stdscr, nowRows, nowCols);
    return nowRows == rows && nowCols == cols && !isScreenTooSmall();
}

void clearToDefaultColours() {
    // Kept until ended: putting the colours back would have curses repaint
    // every plain cell in them at the next update.
    if (!heldColours.coloured)
        heldColours = useDefaultColours();
    if (const WindowHandle blank{newwin(0, 0, 0, 0)}) {
        clearok(blank.get(), TRUE);
        wrefresh(blank.get());
    }
}

void endDefaultColours() {
    restoreColours(heldColours);
    heldColours = ColourPairZero{};
}
