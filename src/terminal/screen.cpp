// What lies behind the windows: the colours and the one table of themes,
// the help rows, the path line and the shadow, drawn alike by the browser at
// start-up and after a new size and by the windows that lie over its frame.

#include "terminal/screen.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "terminal/display.h"
#include "terminal/geometry.h"
#include "terminal/notice.h"

namespace {

constexpr short pairTheme2Frame = 0;
constexpr short pairUnused = 1;
constexpr short pairTheme2Screen = 2;
constexpr short pairTheme1Screen = 6;
constexpr short pairTheme1Frame = 8;
constexpr short pairShadow = 10;
constexpr short pairTheme0Frame = 11;
constexpr short pairTheme0Screen = 12;

// The green of file entries as curses' colour levels (0 to 1000).
struct Green {
    short red = 0;
    short green = 0;
    short blue = 0;
};

// One colour theme: what Ctrl-D puts on screen.
struct Theme {
    short screenPair; // background of stdscr
    short framePair;  // background of the frame
    short entryBg;    // background of file entries, on green
    bool setsGreen;   // the theme sets its own green; the others keep the last one
    Green green;
};

constexpr Theme themes[] = {
    {pairTheme0Screen, pairTheme0Frame, COLOR_YELLOW, true, {40, 438, 7}},
    {pairTheme1Screen, pairTheme1Frame, COLOR_CYAN, true, {40, 291, 177}},
    {pairTheme2Screen, pairTheme2Frame, COLOR_BLACK, false, {}},
};
constexpr int themeCount = static_cast<int>(sizeof themes / sizeof themes[0]);

constexpr const char *helpRow1 = "<Up Arrow> - Move Up | <Down Arrow> - Move Down | <Left Arrow> - "
                                 "Go Back | <Right Arrow>/Enter - Enter Directory/Open File\n";
constexpr const char *helpRow2 = "<Page Up> - Scroll Up | <Page Down> - Scroll Down";
constexpr const char *lostWindowText = "dirpad: cannot create a window\n";

const Theme &themeOf(int theme) {
    return themes[theme >= 0 && theme < themeCount ? theme : themeStart];
}

void setScreenBackground(int theme) {
    wbkgd(stdscr, COLOR_PAIR(themeOf(theme).screenPair) | ' ');
}

void clearRow(int row) {
    wmove(stdscr, row, 0);
    wclrtoeol(stdscr);
}

void drawShadowCell(int row, int col) {
    if (wmove(stdscr, row, col) != ERR)
        waddch(stdscr, ' ');
}

} // namespace

void setUpColours() {
    init_color(COLOR_CYAN, 500, 500, 500);
    init_color(COLOR_MAGENTA, 150, 150, 150);
    init_color(COLOR_YELLOW, 650, 650, 650);
    init_color(COLOR_GREEN, 40, 291, 177);
    init_pair(pairTheme2Frame, COLOR_WHITE, COLOR_BLACK);
    init_pair(pairUnused, COLOR_BLACK, COLOR_CYAN);
    init_pair(pairTheme2Screen, COLOR_WHITE, COLOR_MAGENTA);
    init_pair(pairFileEntry, COLOR_GREEN, COLOR_CYAN);
    init_pair(pairTheme1Screen, COLOR_WHITE, COLOR_BLUE);
    init_pair(pairTheme1Frame, COLOR_BLACK, COLOR_CYAN);
    init_pair(pairShadow, COLOR_BLACK, COLOR_BLACK);
    init_pair(pairTheme0Frame, COLOR_BLACK, COLOR_YELLOW);
    init_pair(pairTheme0Screen, COLOR_WHITE, COLOR_BLACK);
    defineNoticeColours();
}

int nextTheme(int theme) {
    return (theme + 1) % themeCount;
}

void applyTheme(int theme, WINDOW *frame) {
    const Theme &t = themeOf(theme);
    setBackgrounds(theme, frame);
    if (t.setsGreen)
        init_color(COLOR_GREEN, t.green.red, t.green.green, t.green.blue);
    init_pair(pairFileEntry, COLOR_GREEN, t.entryBg);
    setNoticeTheme(theme);
}

void setBackgrounds(int theme, WINDOW *frame) {
    setScreenBackground(theme);
    setFrameBackground(theme, frame);
}

void setFrameBackground(int theme, WINDOW *frame) {
    wbkgd(frame, COLOR_PAIR(themeOf(theme).framePair) | ' ');
}

void setBlankBackgrounds(int theme, WINDOW *frame) {
    // Set for what is drawn from now on, then filled in: wbkgd would also
    // go over every cell to recolour text there is none of.
    wbkgdset(stdscr, COLOR_PAIR(themeOf(theme).screenPair) | ' ');
    werase(stdscr);
    wbkgdset(frame, COLOR_PAIR(themeOf(theme).framePair) | ' ');
    werase(frame);
}

void drawHelpRows(bool lineFeed) {
    clearRow(1);
    if (wmove(stdscr, 1, 17) != ERR)
        waddnstr(stdscr, helpRow1, -1);
    clearRow(2);
    if (wmove(stdscr, 2, 40) != ERR) {
        waddnstr(stdscr, helpRow2, -1);
        if (lineFeed)
            waddch(stdscr, '\n');
    }
}

void clearHelpRows() {
    for (int row = 1; row <= 2; ++row)
        clearRow(row);
}

void drawPathLine(const char *path, const char *label, int width, const char *tail) {
    const size_t len = std::strlen(path);
    const int labelCells = static_cast<int>(std::strlen(label));
    const int room = std::max(width - 2 - labelCells, 0);
    const size_t start = fittingTail(path, len, room, isUtf8Locale());
    if (wmove(stdscr, 0, 1) == ERR)
        return;
    drawGlyphs(stdscr, path + start, len - start);
    waddnstr(stdscr, label, std::max(width - 2 - room, 0));
    waddnstr(stdscr, tail, -1);
}

void drawShadow(int frameRows, int frameCols) {
    wattr_on(stdscr, COLOR_PAIR(pairShadow), nullptr);
    for (int row = frameTop + 1; row <= frameRows + 4; ++row) {
        drawShadowCell(row, frameCols + frameLeft);
        drawShadowCell(row, frameCols + frameLeft + 1);
    }
    drawShadowCell(frameRows + frameTop, frameCols + frameLeft + 1);
    for (int col = frameLeft + 1; col <= frameCols + frameLeft; ++col)
        drawShadowCell(frameRows + frameTop, col);
    wattr_off(stdscr, COLOR_PAIR(pairShadow), nullptr);
}

void drawBehind(ScreenBehind &behind) {
    int rows = 0;
    int cols = 0;
    getmaxyx(stdscr, rows, cols);
    setScreenBackground(behind.theme);
    werase(stdscr);
    drawShadow(frameRows(rows), frameCols(cols));
    drawHelpRows(true);
    clearRow(3); // the second help row's line feed may have wrapped onto it
    // A start on a file shows it only once the question is answered.
    if (behind.pathLine != nullptr)
        drawPathLine(behind.pathLine, behind.pathLabel, cols, "\n");
    drawNotice();
    clearok(curscr, TRUE);
    wnoutrefresh(stdscr);
    behind.drawnRows = rows;
    behind.drawnCols = cols;
}

bool isDrawnAtPresentSize(const ScreenBehind &behind) {
    int rows = 0;
    int cols = 0;
    getmaxyx(stdscr, rows, cols);
    return behind.drawnRows == rows && behind.drawnCols == cols;
}

void reportLostWindow() {
    std::fputs(lostWindowText, stderr);
}
