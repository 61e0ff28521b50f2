// Screen-test driver: sets up curses as the browser does, runs the editor
// on the path given as its argument, then shows the screen as the browser's
// next refresh would and ends after one more key.

#include <curses.h>

#include <clocale>

#include "editor/editor.h"
#include "terminal/geometry.h"
#include "terminal/keys.h"

namespace {

constexpr short pairScreen = 1; // the browser's screen colours
constexpr short pairFrame = 2;  // the browser's frame colours

// A frame window where the browser keeps its listing.
WINDOW *openFrame() {
    int rows = 0;
    int cols = 0;
    getmaxyx(stdscr, rows, cols);
    WINDOW *frame = newwin(frameRows(rows), frameCols(cols), frameTop, frameLeft);
    if (frame == nullptr)
        return nullptr;
    wbkgd(frame, COLOR_PAIR(pairFrame) | ' ');
    keypad(frame, TRUE);
    return frame;
}

} // namespace

int main(int argc, char **argv) {
    std::setlocale(LC_CTYPE, "");
    catchHangUpTerminationAndInterrupt(); // as the browser does before curses starts
    initscr();
    curs_set(0);
    noecho();
    cbreak();
    if (has_colors())
        start_color();
    init_pair(pairScreen, COLOR_WHITE, COLOR_BLUE);
    init_pair(pairFrame, COLOR_BLACK, COLOR_CYAN);
    wbkgd(stdscr, COLOR_PAIR(pairScreen) | ' ');
    if (wmove(stdscr, 1, 17) != ERR)
        waddnstr(stdscr, "before the editor", -1);
    WINDOW *frame = openFrame();
    wrefresh(stdscr);
    if (frame != nullptr)
        wrefresh(frame);
    curs_set(2); // very visible while editing, as the browser asks
    run(argc > 1 ? argv[1] : "");
    curs_set(0);
    wrefresh(stdscr);
    wgetch(stdscr);
    if (frame != nullptr)
        delwin(frame);
    endwin();
    return 0;
}
