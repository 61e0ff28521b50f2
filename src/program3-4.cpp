// The browser: lists a directory in a framed, shadowed window, walks the
// tree with the arrow and page keys, and hands files to the viewer or editor.
//
//   row 0   path line, from column 1
//   row 1                    first help row, from column 17
//   row 2                                           second help row, from column 40
//   row 3   viewer's "Line %d"; cleared on every pass
//   row 4
//   row 5       +--------------------------------------+
//               | frameWin: frameHeight x frameWidth,  |#
//               | at row 5, column 5; entry i of the   |#
//               | page at frame row i + 1, column 5    |#
//               +--------------------------------------+#
//                #######################################  drop shadow

#include <curses.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "display.h"
#include "fileman.h"
#include "geometry.h"
#include "helpbox.h"
#include "keys.h"
#include "screen.h"
#include "screensize.h"
#include "texted.h"

namespace {

// ---- Constants and state ----

constexpr const char *stdoutLostText = "dirpad: cannot write to standard output\n";

constexpr const char *startNotice = "F1: keys and help"; // until the first key
constexpr const char *questionText = "Do you want to (e)dit or (v)iew this file? ";
constexpr int questionRow = 5;
constexpr int questionColumn = 5;

constexpr const char *usageText =
    "Usage: dirpad [PATH]\n"
    "       dirpad -- PATH\n"
    "       dirpad --help | -h | --version\n"
    "\n"
    "A directory browser joined to a small text editor. Lists PATH (default /),\n"
    "or asks whether to edit or view it when it names a file.\n"
    "\n"
    "Browser:  Up/Down move, Page Up/Page Down scroll, Home/End first/last entry,\n"
    "          Enter/Right open, Left go up, / find a name (n/N next/previous),\n"
    "          Ctrl-D next colour theme, Ctrl-N new file, Ctrl-P copy the\n"
    "          highlighted file, Ctrl-V paste it here, F1 or ? help, q quit.\n"
    "Viewer:   Up/Down one line, Page Up/Page Down a page, Home/g first line,\n"
    "          End/G last page, / or ? find forwards/backwards (n/N again),\n"
    "          Esc/Ctrl-C stop a long count or search, Left back, F1 help, q quit.\n"
    "Editor:   arrows, Home, Enter, Backspace, Delete, Page Up/Page Down scroll,\n"
    "          Ctrl-S save (asks for the name), Ctrl-C quit without saving,\n"
    "          F1 help; End, Insert, Esc and the other function keys type nothing.\n"
    "Prompt:   type the text, DEL or Backspace erases, Enter confirms,\n"
    "          Ctrl-C or Esc cancels. A find text with no capital letter\n"
    "          matches either case.\n"
    "\n"
    "The screen follows the terminal's size. The terminal must be at least 40\n"
    "columns by 13 rows; while it is smaller, a notice asks for that size and\n"
    "keys wait (q still quits from the browser and the viewer).\n"
    "When the terminal hangs up or dirpad is told to end while editing, changed\n"
    "text is kept in FILE.save (or ~/dirpad.save).\n";

// The browser's whole state, owned by main for the run.
struct Browser {
    char currentPath[pathCapacity] = {}; // directory shown (ends in "/") or file handled
    char entryPath[pathCapacity] = {};   // scratch: currentPath and one name, for its colour
    NameArray fileList;                  // the page of names
    int fileCount = 0;                   // entries of the directory, "." and ".." not counted
    int selectedRow = 0;                 // page index of the highlighted entry
    int listOffset = 0;                  // raw entries skipped before the page
    int scrollSteps = 0;                 // scroll steps taken; equals listOffset
    WINDOW *frameWin = nullptr;          // the main window; every key is read from it
    int frameHeight = -1;                // rows of frameWin
    int frameWidth = -1;                 // columns of frameWin
    int screenHeight = -1;               // rows of the screen as last laid out
    int screenWidth = -1;                // columns of the screen as last laid out
    int viewLine = 1;                    // first file line shown by the viewer, from 1
    int viewWhole = 0;                   // file lines the viewer showed whole
    bool viewWrapped = false;            // a line it showed took more than one row
    bool viewBelow = false;              // text lay below its last row
    ViewPlace viewPlace;                 // where the viewer's file was last read
    int viewRowLine = 0;                 // the line whose rows the next three hold; 0 for none
    off_t viewRowAt = 0;                 // first byte of the first shown row within that line
    long viewRowCell = 0;                // that byte's cell from the line's first
    int viewRowWidth = 0;                // the frame's width those rows were laid out for
    std::vector<std::pair<off_t, long>> viewRowsAbove; // the rows Down passed, for Up
    int themeIndex = themeStart;                       // colour theme on screen, 0 to 2
    bool fileShown = false;                            // the viewer has been drawn for currentPath
    char openChoice = '$';                             // answer to the edit/view question
    bool editorReturned = false;                       // an editor run from the question has ended
    bool copyPending = false;                          // a copy waits in the copy temp file
    std::string copyName;                              // entry name of the copied file
    CopyRecord copyFile;        // which file the latest complete copy put in place
    int lastKey = 0;            // the key of the latest pass that read one
    bool inputGone = false;     // the terminal has gone: end as after "q"
    bool windowLost = false;    // a window could not be created: end with status 1
    bool pathLineShown = false; // a pass has shown the path line; not yet at a start on a file
    std::string findText;       // the last pattern found, shared by the listing and the viewer
    bool viewMarked = false;    // the viewer draws findText's matches reversed until it is left
    bool noticeShown = false;   // the notice row holds a notice until the next key
    std::string noticeText;     // what it holds
};

enum class Options { run, done, usageError };

// ---- Start-up and the screen ----

// Reads the options of the first argument; sets *pathArg to the start path.
Options readOptions(int argc, char **argv, const char **pathArg) {
    *pathArg = nullptr;
    if (argc < 2)
        return Options::run;
    const char *first = argv[1];
    if (std::strcmp(first, "--help") == 0 || std::strcmp(first, "-h") == 0) {
        std::fputs(usageText, stdout);
        return Options::done;
    }
    if (std::strcmp(first, "--version") == 0) {
        std::printf("dirpad %s\n", DIRPAD_VERSION);
        return Options::done;
    }
    if (std::strcmp(first, "--") == 0) {
        *pathArg = argc > 2 ? argv[2] : nullptr;
        return Options::run;
    }
    if (first[0] == '-' && first[1] != '\0') {
        std::fputs("dirpad: unknown option '", stderr);
        writeEscaped(stderr, first);
        std::fputs("'; see 'dirpad --help'\n", stderr);
        return Options::usageError;
    }
    *pathArg = first;
    return Options::run;
}

// True when all that was written to stdout got there, so that help or
// version text lost to a full disk is not taken for a success.
bool isStdoutFlushed() {
    return std::fflush(stdout) == 0 && std::ferror(stdout) == 0;
}

// Forms the start path; false (with a message) when it cannot be formed.
bool setStartPath(Browser &b, const char *arg) {
    char cwd[pathCapacity];
    const char *dir = getcwd(cwd, sizeof cwd);
    if (!formStartPath(b.currentPath, pathCapacity, arg, dir)) {
        if (dir == nullptr && arg != nullptr && arg[0] != '/')
            std::fputs("dirpad: cannot read the working directory\n", stderr);
        else
            std::fputs("dirpad: start path too long\n", stderr);
        return false;
    }
    const size_t len = std::strlen(b.currentPath);
    if (!isFile(b.currentPath) && b.currentPath[len - 1] != '/' &&
        !addSlash(b.currentPath, pathCapacity)) {
        std::fputs("dirpad: start path too long\n", stderr);
        return false;
    }
    return true;
}

void clearRow(WINDOW *win, int row) {
    wmove(win, row, 0);
    wclrtoeol(win);
}

void refreshBoth(const Browser &b) {
    wrefresh(stdscr);
    wrefresh(b.frameWin);
}

// Stages both windows for the next refresh without writing to the terminal:
// the screen that reaches it is the same, in one write instead of many.
void stageBoth(const Browser &b) {
    wnoutrefresh(stdscr);
    wnoutrefresh(b.frameWin);
}

// Blanks the frame and its cells on the terminal, repainting both windows.
void clearFrame(const Browser &b) {
    wclear(b.frameWin);
    refreshBoth(b);
}

// Loads the page from listOffset after a scroll step and blanks the frame.
// Unlike wclear, werase does not force a repaint of the whole terminal, and
// the blank frame is only staged: the next pass draws the names over it and
// sends the screen once.
void showScrolledPage(Browser &b, int limit) {
    addFiles(b.currentPath, b.fileList, b.listOffset, limit);
    werase(b.frameWin);
}

// Prints currentPath on the path line of the screen as laid out.
void printPathLine(const Browser &b, const char *tail) {
    drawPathLine(b.currentPath, b.screenWidth, tail);
}

// Ctrl-S would stop the terminal's output until Ctrl-Q, which looks like a
// hang: flow control goes off for the run, as the editor's raw mode has it.
// Curses keeps the change as the program's mode and puts the user's
// settings back when it is left.
void stopFlowControl() {
    termios mode{};
    if (tcgetattr(STDIN_FILENO, &mode) != 0)
        return;
    mode.c_iflag &= ~static_cast<tcflag_t>(IXON);
    if (tcsetattr(STDIN_FILENO, TCSADRAIN, &mode) == 0)
        def_prog_mode();
}

// A new frame where the present screen puts it, in place of the old one;
// false (the old one kept) when curses cannot create it.
bool openFrame(Browser &b) {
    WINDOW *frame =
        newwin(frameRows(b.screenHeight), frameCols(b.screenWidth), frameTop, frameLeft);
    if (frame == nullptr)
        return false;
    if (b.frameWin != nullptr)
        delwin(b.frameWin);
    b.frameWin = frame;
    keypad(frame, TRUE); // arrow and page keys as single codes
    getmaxyx(frame, b.frameHeight, b.frameWidth);
    return true;
}

// Sets up curses, the colours and the frame; false (with a message, curses
// left) when the screen is too small or the frame cannot be created.
bool startScreen(Browser &b) {
    initscr();
    // One update, one write: curses would otherwise stop partway through
    // each update to look for typed keys, flushing what it has so far, and
    // it flushes at every cursor motion until the screen has been left and
    // taken back once, which is done here before anything is drawn.
    typeahead(-1);
    endwin();
    doupdate();
    getmaxyx(stdscr, b.screenHeight, b.screenWidth);
    if (b.screenHeight < minBrowserRows || b.screenWidth < minBrowserCols) {
        endwin();
        std::fprintf(stderr,
                     "dirpad: terminal too small: needs at least %d columns and %d rows, has "
                     "%d by %d\n",
                     minBrowserCols, minBrowserRows, b.screenWidth, b.screenHeight);
        return false;
    }
    curs_set(0); // the browser shows no cursor
    noecho();
    cbreak();
    stopFlowControl();
    if (has_colors())
        start_color();
    setUpColours();
    b.themeIndex = themeStart;
    b.viewLine = 1;
    // Without it every key read would fail at once, and the loop would spin.
    if (!openFrame(b)) {
        endwin();
        reportLostWindow();
        return false;
    }
    setBackgrounds(b.themeIndex, b.frameWin);
    drawShadow(b.frameHeight, b.frameWidth);
    return true;
}

// ---- Listing and navigation ----

int pageLimit(const Browser &b) {
    return b.frameHeight + 5;
}

// Counts and loads the directory from its first entry, as every change of
// directory does; the highlight is left to the caller.
void reloadFromTop(Browser &b) {
    b.fileCount = findFileCount(b.currentPath);
    addFiles(b.currentPath, b.fileList, 0, pageLimit(b));
    b.listOffset = 0;
    b.scrollSteps = 0;
    clearFrame(b);
}

bool isSlotFilled(const Browser &b, int slot) {
    return slot >= 0 && static_cast<size_t>(slot) < b.fileList.size() &&
           !b.fileList[static_cast<size_t>(slot)].empty();
}

int listingRows(const Browser &b) {
    if (b.fileCount <= b.frameHeight)
        return b.fileCount;
    if (b.fileCount - b.listOffset > b.frameHeight)
        return b.frameHeight;
    return b.frameHeight - 1;
}

// A name whose full path does not fit is drawn in the directory colour.
bool isFileEntry(Browser &b, const std::string &name) {
    std::memset(b.entryPath, 0, sizeof b.entryPath);
    if (!joinPath(b.entryPath, pathCapacity, b.currentPath, name.c_str()))
        return false;
    return isFile(b.entryPath);
}

// Cells between the name column and the frame's edge: a wider name is cut
// there, so it never wraps over the rows of the names after it.
int nameRoom(const Browser &b) {
    return std::max(b.frameWidth - nameColumn, 0);
}

// Draws the page from frame row 1: listingRows names, the highlighted one
// reversed, regular files in the file colour, each cut at the frame's edge.
// Staged for the next update: the pass sends the screen once, after the
// path line.
void drawListingRows(Browser &b) {
    const int rows = listingRows(b);
    for (int i = 0; i < rows; ++i) {
        if (!isSlotFilled(b, i))
            break;
        const std::string &name = b.fileList[static_cast<size_t>(i)];
        if (i == b.selectedRow)
            wattr_on(b.frameWin, A_REVERSE, nullptr);
        if (isFileEntry(b, name))
            wattr_on(b.frameWin, COLOR_PAIR(pairFileEntry), nullptr);
        if (wmove(b.frameWin, i + 1, nameColumn) != ERR)
            drawFitted(b.frameWin, name.data(), name.size(), nameRoom(b));
        wattr_off(b.frameWin, COLOR_PAIR(pairFileEntry), nullptr);
        wattr_off(b.frameWin, A_REVERSE, nullptr);
    }
    stageBoth(b);
}

// Ctrl-D: the next theme, on both windows at once.
void cycleTheme(Browser &b) {
    b.themeIndex = nextTheme(b.themeIndex);
    applyTheme(b.themeIndex, b.frameWin);
    refreshBoth(b);
}

bool isFileMode(const Browser &b) {
    return isFile(b.currentPath);
}

// ---- Following the terminal's size ----

// The browser's screen around its frame, as the screen unit draws it.
ScreenBehind screenBehind(const Browser &b) {
    ScreenBehind behind;
    behind.pathLine = b.pathLineShown ? b.currentPath : nullptr;
    behind.theme = b.themeIndex;
    return behind;
}

// A new frame at the terminal's present size, blank, in the theme on
// screen; the program ends when it cannot be created. Staged only.
void layOutFrame(Browser &b) {
    getmaxyx(stdscr, b.screenHeight, b.screenWidth);
    if (!openFrame(b)) {
        b.windowLost = true;
        return;
    }
    setFrameBackground(b.themeIndex, b.frameWin);
}

// Defined with the notices below; a new layout draws the one still to show.
void showNoticeRow(Browser &b, const std::string &text);

// Lays the browser's screen out afresh at the terminal's present size, as
// start-up does, in the theme on screen: a new frame, both backgrounds, the
// shadow, the help rows and the path line. The frame is left blank. Staged
// only; the next update repaints the whole terminal.
void layOutScreen(Browser &b) {
    layOutFrame(b);
    if (b.windowLost)
        return;
    ScreenBehind behind = screenBehind(b);
    drawBehind(behind);
    if (b.noticeShown)
        showNoticeRow(b, std::string(b.noticeText)); // still to show at the new width
    wnoutrefresh(b.frameWin);
}

// Index of name on the page, or -1.
int pageIndexOf(const Browser &b, const std::string &name) {
    for (size_t i = 0; i < b.fileList.size(); ++i) {
        if (b.fileList[i] == name)
            return static_cast<int>(i);
    }
    return -1;
}

// Reads the page again for the frame's height. The highlighted name stays
// highlighted: when its row is below the frame's last, the page moves on an
// entry at a time until the name sits on that row.
void rereadPageKeepingHighlight(Browser &b) {
    const std::string name =
        isSlotFilled(b, b.selectedRow) ? b.fileList[static_cast<size_t>(b.selectedRow)] : "";
    b.fileCount = findFileCount(b.currentPath);
    addFiles(b.currentPath, b.fileList, b.listOffset, pageLimit(b));
    const int lastRow = std::max(b.frameHeight - 2, 0);
    while (b.selectedRow > lastRow && !name.empty() && b.listOffset < b.fileCount + 2) {
        ++b.listOffset;
        ++b.scrollSteps;
        addFiles(b.currentPath, b.fileList, b.listOffset, pageLimit(b));
        const int at = pageIndexOf(b, name);
        if (at < 0)
            break; // gone from the directory meanwhile
        b.selectedRow = at;
    }
    b.selectedRow = std::min(b.selectedRow, lastRow);
}

// In directory mode, the page read again for the frame's height and drawn.
void redrawPage(Browser &b) {
    if (isFileMode(b) || b.windowLost)
        return;
    rereadPageKeepingHighlight(b);
    drawListingRows(b);
}

// The one repaint of the browser's screen at the present size, which it
// also does behind the Ctrl-N prompt when that sees a new size: the layout,
// and the page read again and drawn. Staged only.
void repaintScreen(Browser &b) {
    layOutScreen(b);
    redrawPage(b);
}

// A new terminal size: waits while it is too small ("q" ends the program
// there when quitOnQ), then repaints. False when the program is to end.
// A signal that leaves the size as it was changes nothing.
bool followTerminalSize(Browser &b, bool quitOnQ) {
    if (isSizeUnchanged(b.screenHeight, b.screenWidth))
        return true;
    switch (waitWhileTooSmall(quitOnQ)) {
    case SmallWait::quit: b.lastKey = keyQuit; return false;
    case SmallWait::gone: b.inputGone = true; return false;
    case SmallWait::resumed: break;
    }
    repaintScreen(b);
    return !b.windowLost;
}

// After an editor run or a prompt: a size that changed without the browser
// seeing it is followed now.
void followSizeIfChanged(Browser &b) {
    int rows = 0;
    int cols = 0;
    getmaxyx(stdscr, rows, cols);
    if (rows != b.screenHeight || cols != b.screenWidth)
        followTerminalSize(b, true);
}

// Shows currentPath's listing afresh: highlight on the first entry, no
// file shown, the viewer back at line 1, the path line rewritten.
void listFromTop(Browser &b) {
    b.selectedRow = 0;
    b.fileShown = false;
    b.viewLine = 1;
    b.viewMarked = false;
    b.viewRowLine = 0;
    clearRow(stdscr, 0);
    refreshBoth(b);
    printPathLine(b, "");
    reloadFromTop(b);
}

// True when the path names a directory but lacks the "/" that a directory
// path ends with: the file shown was replaced by a directory.
bool isDirectoryWithoutSlash(const char *path) {
    const size_t len = std::strlen(path);
    return len > 0 && path[len - 1] != '/' && isDirectory(path);
}

// A directory path that can no longer be reached is cut back to its nearest
// existing ancestor, so the browser never waits on a path it cannot leave.
// A file path that now names a directory gets its "/", as at start-up, so
// names join under it and going up cuts one level; with no room for the
// "/", the parent is listed instead.
void reachExistingDirectory(Browser &b) {
    if (isDirectoryWithoutSlash(b.currentPath)) {
        if (!addSlash(b.currentPath, pathCapacity))
            std::strrchr(b.currentPath, '/')[1] = '\0';
        listFromTop(b);
    } else if (cutToExistingDirectory(b.currentPath)) {
        listFromTop(b);
    }
}

// Up: the highlight moves one name up; while names lie above the page it
// never rests on the first row: the page steps back one entry instead.
void moveUpInDirectory(Browser &b) {
    if (--b.selectedRow == -1)
        b.selectedRow = 0;
    if (b.selectedRow > 0 || b.listOffset == 0)
        return;
    --b.listOffset;
    --b.scrollSteps;
    ++b.selectedRow;
    if (b.selectedRow >= b.frameHeight - 2)
        b.selectedRow = b.frameHeight - 3;
    showScrolledPage(b, pageLimit(b));
}

// Down: the highlight moves one row down, never below row frameHeight - 3;
// only a directory shorter than the frame holds it on its last name.
void moveDownInDirectory(Browser &b) {
    if (b.selectedRow >= b.frameHeight - 2)
        return;
    if (b.fileCount >= b.frameHeight - 1 || b.selectedRow + b.scrollSteps + 1 < b.fileCount)
        ++b.selectedRow;
}

bool isTermLinux() {
    const char *term = std::getenv("TERM");
    return term != nullptr && std::strcmp(term, "linux") == 0;
}

// Page Down: the page steps one entry forward while at least height - 2
// entries remain from its first one; the highlight keeps its row.
void pageDownInDirectory(Browser &b) {
    // The console is one row taller for this step.
    const int height = b.frameHeight + (isTermLinux() ? 1 : 0);
    if (b.fileCount - b.listOffset < height - 2)
        return;
    ++b.listOffset;
    ++b.scrollSteps;
    showScrolledPage(b, height + 5);
}

// Page Up: the page steps one entry back, and a highlight at or past row
// listOffset + frameHeight - 2 is pulled back to the row before it.
void pageUpInDirectory(Browser &b) {
    if (b.listOffset == 0)
        return;
    --b.listOffset;
    --b.scrollSteps;
    if (b.selectedRow >= b.listOffset + b.frameHeight - 2)
        b.selectedRow = b.listOffset + b.frameHeight - 3;
    showScrolledPage(b, pageLimit(b));
}

// Enter and Right: enter the highlighted directory or select the file.
void openEntry(Browser &b) {
    if (isFileMode(b) || !isSlotFilled(b, b.selectedRow))
        return;
    char next[pathCapacity];
    if (!joinPath(next, pathCapacity, b.currentPath,
                  b.fileList[static_cast<size_t>(b.selectedRow)].c_str()))
        return;
    if (!isFile(next) && !joinPath(next, pathCapacity, next, "/"))
        return;
    std::memcpy(b.currentPath, next, std::strlen(next) + 1);
    printPathLine(b, "");
    b.selectedRow = 0;
    reloadFromTop(b);
}

// Left, and the end of an editor run: up one level, listed from the top.
void goUp(Browser &b) {
    removeDirFromPath(b.currentPath);
    listFromTop(b);
}

// ---- Question and viewer ----

// The viewer's frame as its reading sees it: the kept place holds for one size.
ViewFrame viewFrame(const Browser &b) {
    return ViewFrame{b.frameHeight, b.frameWidth};
}

// True when at least `needed` newlines (or, for needed <= 0, any byte)
// follow the first line shown.
bool canScrollBy(Browser &b, int needed) {
    struct stat seen {};
    const FdHandle file = openRegularForRead(b.currentPath, &seen);
    return file.fd >= 0 &&
           hasNewlinesAhead(file.fd, b.viewPlace, b.viewLine, needed, viewFrame(b), &seen);
}

// The file's bytes from an offset in blocks, handed out a line at a time as
// fgets would: through the newline, or as much as the line buffer holds.
struct LineReader {
    int fd = -1;
    off_t at = 0;    // file offset of the block's first byte
    size_t used = 0; // bytes of the block handed out
    size_t held = 0; // bytes of the block read
    bool ended = false;
};

// Larger than stdio's own: a long line takes few reads.
char lineBlock[1 << 14];

// True while bytes remain, reading the next block when the last is used up;
// a failed read ends the file there.
bool isMoreToRead(LineReader &r) {
    if (r.used < r.held)
        return true;
    if (r.ended)
        return false;
    r.at += static_cast<off_t>(r.held);
    r.used = 0;
    r.held = 0;
    const ssize_t got = pread(r.fd, lineBlock, sizeof lineBlock, r.at);
    if (got <= 0) {
        r.ended = true;
        return false;
    }
    r.held = static_cast<size_t>(got);
    return true;
}

// The next line into line (at most size - 1 bytes, then a zero byte); the
// bytes it took, 0 at the file's end.
size_t readLine(LineReader &r, char *line, size_t size) {
    size_t len = 0;
    while (len + 1 < size && isMoreToRead(r)) {
        const char *from = lineBlock + r.used;
        size_t take = std::min(r.held - r.used, size - 1 - len);
        const void *nl = std::memchr(from, '\n', take);
        if (nl != nullptr)
            take = static_cast<size_t>(static_cast<const char *>(nl) - from) + 1;
        std::memcpy(line + len, from, take);
        len += take;
        r.used += take;
        if (nl != nullptr)
            break;
    }
    line[len] = '\0';
    return len;
}

// Bytes of the line that are shown: up to a zero byte, less the newline and
// a return just before it (curses would send the row back to its start
// for the return, and the newline would blank it: a file with CR LF line
// ends would show as empty rows).
size_t shownLength(const char *line, size_t len) {
    if (const void *zero = std::memchr(line, '\0', len))
        len = static_cast<size_t>(static_cast<const char *>(zero) - line);
    if (len > 0 && line[len - 1] == '\n') {
        --len;
        if (len > 0 && line[len - 1] == '\r')
            --len;
    }
    return len;
}

// ---- Rows of a line taller than the frame ----

int textRows(const Browser &b) {
    return b.frameHeight - 1;
}

int textWidth(const Browser &b) {
    return b.frameWidth - 2;
}

// True while the view stands on a row inside its first line.
bool isInsideLongLine(const Browser &b) {
    return b.viewRowLine != 0 && b.viewRowLine == b.viewLine;
}

void leaveLongLine(Browser &b) {
    b.viewRowLine = 0;
    b.viewRowsAbove.clear();
}

// The bytes of the line from at on, up to its newline, that the frame can
// show: at most the line buffer's worth.
size_t readRowBytes(int fd, off_t at, char *buffer) {
    const ssize_t got = pread(fd, buffer, viewLineBuffer - 1, at);
    if (got <= 0)
        return 0;
    const size_t n = static_cast<size_t>(got);
    const void *nl = std::memchr(buffer, '\n', n);
    return nl != nullptr
               ? shownLength(buffer,
                             static_cast<size_t>(static_cast<const char *>(nl) - buffer) + 1)
               : shownLength(buffer, n);
}

// Rows the line takes from the row at at (cell cell) to its end, counted
// up to limit.
int rowsFrom(int fd, off_t at, long cell, int width, int limit) {
    static char buffer[viewLineBuffer];
    const size_t n = readRowBytes(fd, at, buffer);
    int rows = 1;
    for (size_t used = 0; rows <= limit;) {
        long next = 0;
        used += rowBytes(buffer + used, n - used, cell, width, &next);
        if (used >= n)
            break;
        cell = next;
        ++rows;
    }
    // A line longer than the buffer goes on past it.
    return n == viewLineBuffer - 1 ? limit + 1 : rows;
}

// After a new width: the row that holds the first shown byte is laid out
// again from the line's start.
void relayOutRows(Browser &b, int fd, off_t lineStart) {
    if (b.viewRowWidth == textWidth(b))
        return;
    static char buffer[viewLineBuffer];
    const off_t target = b.viewRowAt;
    off_t at = lineStart;
    long cell = 0;
    for (;;) {
        const size_t n = readRowBytes(fd, at, buffer);
        long next = 0;
        const size_t taken = rowBytes(buffer, n, cell, textWidth(b), &next);
        if (taken == 0 || taken >= n || at + static_cast<off_t>(taken) > target)
            break;
        at += static_cast<off_t>(taken);
        cell = next;
    }
    b.viewRowAt = at;
    b.viewRowCell = cell;
    b.viewRowWidth = textWidth(b);
    b.viewRowsAbove.clear();
    if (at == lineStart)
        leaveLongLine(b);
}

// Down (steps 1) and Page Down (a frame of rows) while the first shown
// line is taller than the frame: the view moves a row at a time within it
// until its last row shows. False when no row step was possible.
bool stepRowsDown(Browser &b, int steps) {
    struct stat seen {};
    const FdHandle file = openRegularForRead(b.currentPath, &seen);
    if (file.fd < 0)
        return false;
    const off_t lineStart = findViewLine(file.fd, b.viewPlace, b.viewLine, viewFrame(b), &seen);
    if (!isInsideLongLine(b)) {
        b.viewRowLine = b.viewLine;
        b.viewRowAt = lineStart;
        b.viewRowCell = 0;
        b.viewRowWidth = textWidth(b);
        b.viewRowsAbove.clear();
    }
    relayOutRows(b, file.fd, lineStart);
    static char buffer[viewLineBuffer];
    int taken = 0;
    for (; taken < steps; ++taken) {
        if (rowsFrom(file.fd, b.viewRowAt, b.viewRowCell, textWidth(b), textRows(b)) <= textRows(b))
            break;
        const size_t n = readRowBytes(file.fd, b.viewRowAt, buffer);
        long next = 0;
        const size_t row = rowBytes(buffer, n, b.viewRowCell, textWidth(b), &next);
        if (row == 0 || row >= n)
            break;
        b.viewRowsAbove.emplace_back(b.viewRowAt, b.viewRowCell);
        b.viewRowAt += static_cast<off_t>(row);
        b.viewRowCell = next;
        b.viewRowLine = b.viewLine;
    }
    if (b.viewRowAt == lineStart)
        leaveLongLine(b);
    return taken > 0;
}

// Up (1) and Page Up (a frame of rows) inside a long line: back the rows
// Down passed. False when the view stands at no row inside a line.
bool stepRowsUp(Browser &b, int steps) {
    if (!isInsideLongLine(b))
        return false;
    if (b.viewRowsAbove.empty()) {
        // Rows not passed by Down here (after a new width): back to the line's start.
        leaveLongLine(b);
        return true;
    }
    for (int i = 0; i < steps && !b.viewRowsAbove.empty(); ++i) {
        b.viewRowAt = b.viewRowsAbove.back().first;
        b.viewRowCell = b.viewRowsAbove.back().second;
        b.viewRowsAbove.pop_back();
    }
    if (b.viewRowsAbove.empty())
        leaveLongLine(b);
    return true;
}

// While End's count has not given the last page its number, the view's
// line numbers stand this far up: the kept place ties them to the offset,
// so every key works as from a known number, and row 3 says "Line ?".
constexpr int unknownLine = 1 << 30;

bool isLineUnknown(int line) {
    return line > unknownLine / 2;
}

// The matches of the viewer's last search in the shown bytes of a line,
// overlapping ones joined; none before a search in this file.
const std::vector<MarkRange> &findMarks(const Browser &b, const char *line, size_t shown) {
    static std::vector<MarkRange> marks;
    marks.clear();
    if (!b.viewMarked)
        return marks;
    const SearchPattern p = makeSearchPattern(b.findText);
    for (size_t at = 0; at < shown;) {
        const long found = findInBytes(line + at, shown - at, p);
        if (found < 0)
            break;
        const size_t from = at + static_cast<size_t>(found);
        const size_t to = from + static_cast<size_t>(p.length);
        if (!marks.empty() && marks.back().to >= from)
            marks.back().to = to;
        else
            marks.push_back(MarkRange{from, to});
        at = from + 1;
    }
    return marks;
}

// Draws the file's lines from viewLine, each wrapped onto as many rows as it
// takes, and notes what did not fit for the step of the next Page Down.
void drawViewer(Browser &b) {
    // Erased, not cleared: a clear would repaint the whole terminal.
    werase(b.frameWin);
    if (isLineUnknown(b.viewLine))
        mvwprintw(stdscr, 3, 0, "Line ?");
    else
        mvwprintw(stdscr, 3, 0, "Line %d", b.viewLine);
    b.viewWhole = 0;
    b.viewWrapped = false;
    b.viewBelow = false;
    struct stat seen {};
    if (const FdHandle file = openRegularForRead(b.currentPath, &seen); file.fd >= 0) {
        static char line[viewLineBuffer];
        LineReader reader;
        reader.fd = file.fd;
        reader.at = findViewLine(file.fd, b.viewPlace, b.viewLine, viewFrame(b), &seen);
        long startCell = 0;
        if (isInsideLongLine(b)) {
            relayOutRows(b, file.fd, reader.at);
            reader.at = b.viewRowAt;
            startCell = b.viewRowCell;
        }
        const int lastRow = b.frameHeight - 1;
        // Lines below the window would draw nothing, so reading stops there.
        for (int row = 1; row <= lastRow; ++row) {
            const size_t taken = readLine(reader, line, sizeof line);
            if (taken == 0)
                break;
            const size_t shown = shownLength(line, taken);
            const std::vector<MarkRange> &marks = findMarks(b, line, shown);
            const int rows = drawWrappedMarked(b.frameWin, row, lastRow, 1, b.frameWidth - 2, line,
                                               shown, marks.data(), marks.size(), startCell);
            startCell = 0;
            b.viewWrapped = b.viewWrapped || rows > 1;
            row += rows - 1;
            if (row <= lastRow)
                ++b.viewWhole;
            else
                b.viewBelow = true;
        }
        b.viewBelow = b.viewBelow || isMoreToRead(reader);
    }
    // Staged only: the pass sends the screen once, after the path line.
    stageBoth(b);
    b.fileShown = true;
}

// Marks the whole screen and frame for the next refresh and stages them, so
// that a box another window blanked over them (the save prompt's) is
// painted over, in one write, with no flash of the screen over the frame.
void restageScreen(const Browser &b) {
    touchwin(stdscr);
    touchwin(b.frameWin);
    stageBoth(b);
}

// True once the program is to end: the terminal has gone, a window could
// not be created, or "q" ended a wait for a bigger screen.
bool isEnding(const Browser &b) {
    return b.inputGone || b.windowLost || b.lastKey == keyQuit;
}

// After an editor run or a prompt: a change of size is followed first, as
// the frame may lie past the edge of a screen that shrank meanwhile, and
// curses would copy it outside the screen's rows; then the frame is staged
// over what the other window left, unless the program is ending.
void returnToScreen(Browser &b) {
    if (b.windowLost)
        return;
    followSizeIfChanged(b);
    if (!isEnding(b))
        restageScreen(b);
}

// After an editor run: where the editor drew the screen around its window
// at the present size, only the frame is laid out again under it; the rest
// stays as the editor left it.
void takeUpEditorsSize(Browser &b, const ScreenBehind &behind) {
    if (isSizeUnchanged(b.screenHeight, b.screenWidth) || !isDrawnAtPresentSize(behind))
        return;
    layOutFrame(b);
    redrawPage(b);
}

// Runs the editor on path with the cursor shown, as both callers need.
void editPath(Browser &b, const char *path) {
    curs_set(2);
    ScreenBehind behind = screenBehind(b);
    if (run(path, &behind) == EditorEnd::windowLost)
        b.windowLost = true;
    curs_set(0);
    if (!b.windowLost)
        takeUpEditorsSize(b, behind);
    returnToScreen(b);
}

// At the question of a start on a file nothing but the frame has reached the
// terminal yet: after a new size the rest goes back to the terminal's own
// colours, as a fresh start leaves it, until the question is answered.
void showFrameAlone(const Browser &b) {
    clearToDefaultColours();
    touchwin(b.frameWin);
    wnoutrefresh(b.frameWin);
}

void showQuestion(const Browser &b) {
    if (wmove(b.frameWin, questionRow, questionColumn) != ERR)
        waddnstr(b.frameWin, questionText, -1);
}

// Reads keys until an accepted letter arrives: "e", or "v" for a file that
// exists; or until the terminal has gone.
void awaitAnswer(Browser &b) {
    b.openChoice = '$';
    const bool exists = fileExists(b.currentPath);
    while (b.openChoice != 'e' && !(exists && b.openChoice == 'v')) {
        const int key = readKey(b.frameWin);
        if (key == keyGone) {
            b.inputGone = true;
            return;
        }
        if (key == keyResize) {
            if (isSizeUnchanged(b.screenHeight, b.screenWidth))
                continue;
            if (!followTerminalSize(b, false))
                return;
            if (!b.pathLineShown)
                showFrameAlone(b);
            showQuestion(b);
            continue;
        }
        b.openChoice = static_cast<char>(key & 0xFF);
    }
}

// Asks, then runs the editor on "e"; "v" is the caller's.
void askEditOrView(Browser &b) {
    showQuestion(b);
    awaitAnswer(b);
    // Before anything else is drawn, in the colours it is drawn in.
    endDefaultColours();
    if (isEnding(b))
        return;
    if (b.openChoice == 'e') {
        editPath(b, b.currentPath);
        clearHelpRows();
        b.editorReturned = true;
    }
}

// File mode: the edit/view question, then the editor or the viewer.
void runFileStep(Browser &b) {
    if (!b.fileShown)
        askEditOrView(b);
    if (b.inputGone || b.windowLost)
        return;
    if (b.openChoice == 'v')
        drawViewer(b);
}

void returnFromEditor(Browser &b) {
    goUp(b);
    b.editorReturned = false;
    drawHelpRows(false);
}

// Lines Page Down moves: frameHeight - 5, or, after a page where a line
// wrapped, no further than the first line not wholly shown (at least one),
// so that no line passes unseen.
int pageDownStep(const Browser &b) {
    const int page = b.frameHeight - 5;
    return b.viewWrapped ? std::clamp(b.viewWhole, 1, page) : page;
}

// Newlines that must follow the first shown line before a step of `step`
// lines down: a page's worth, or only the step's while wrapped lines have
// pushed text below the frame, which the page's worth could leave unseen.
int newlinesWanted(const Browser &b, int step) {
    return b.viewWrapped && b.viewBelow ? step : b.frameHeight - 5;
}

// The viewer's keys: Up one line back (never above line 1), Down one line
// and Page Down pageDownStep lines on, each only while newlinesWanted
// newlines follow the first shown line, Page Up frameHeight + 5 lines back.
void viewerKey(Browser &b, int key) {
    switch (key) {
    case keyUp:
        if (stepRowsUp(b, 1))
            return;
        b.viewLine = b.viewLine > 1 ? b.viewLine - 1 : 1;
        break;
    case keyDown:
        if (stepRowsDown(b, 1))
            return;
        if (!canScrollBy(b, newlinesWanted(b, 1)))
            return;
        ++b.viewLine;
        break;
    case keyPageDown: {
        if (stepRowsDown(b, textRows(b)))
            return;
        const int step = pageDownStep(b);
        if (!canScrollBy(b, newlinesWanted(b, step)))
            return;
        b.viewLine += step;
        break;
    }
    case keyPageUp:
        if (stepRowsUp(b, textRows(b)))
            return;
        b.viewLine = std::max(1, b.viewLine - (b.frameHeight + 5));
        break;
    default: return;
    }
    leaveLongLine(b); // a new first line shows from its start
}

// ---- Notices ----

// Shows text on the notice row, the screen's last, cut to its width less
// the last cell, which curses cannot write without scrolling; the next key
// takes it away.
void showNoticeRow(Browser &b, const std::string &text) {
    const int row = b.screenHeight - 1;
    clearRow(stdscr, row);
    if (wmove(stdscr, row, 0) != ERR)
        drawFitted(stdscr, text.data(), text.size(), std::max(b.screenWidth - 1, 0));
    b.noticeShown = true;
    b.noticeText = text;
}

void clearNoticeRow(Browser &b) {
    if (!b.noticeShown)
        return;
    clearRow(stdscr, b.screenHeight - 1);
    b.noticeShown = false;
}

void showNotFound(Browser &b) {
    beep();
    showNoticeRow(b, "Not found: " + b.findText);
}

// ---- Home, End and find in the listing ----

int lastPageRow(const Browser &b) {
    return std::max(b.frameHeight - 2, 0);
}

// Shows the page that skips skip raw entries with the highlight on row.
void showPageAt(Browser &b, int skip, int row) {
    b.listOffset = skip;
    b.scrollSteps = skip;
    b.selectedRow = row;
    showScrolledPage(b, pageLimit(b));
}

// Home: the first entry, highlighted at the top.
void goToFirstEntry(Browser &b) {
    b.fileCount = findFileCount(b.currentPath);
    showPageAt(b, 0, 0);
}

// End: the last entry, highlighted on the frame's last row.
void goToLastEntry(Browser &b) {
    const int rows = lastPageRow(b) + 1;
    const int skip = lastPageSkip(b.currentPath, rows, &b.fileCount);
    showPageAt(b, skip, std::clamp(b.fileCount - 1, 0, rows - 1));
}

// Brings the found entry into view as moving there by hand would: on its
// row when it is on the page; otherwise from the top when it is on the
// first page, on the last row when it lies below, on the second row (the
// highest that Up leaves it on) when it lies above.
void showFoundEntry(Browser &b, const EntryFind &f) {
    const int at = f.match.ordinal;
    const int last = lastPageRow(b);
    b.fileCount = f.count;
    if (f.pageFirst >= 0 && at >= f.pageFirst && at <= f.pageFirst + last) {
        b.selectedRow = at - f.pageFirst;
        return;
    }
    if (at <= last) {
        showPageAt(b, 0, at);
        return;
    }
    const bool below = f.pageFirst >= 0 && at > f.pageFirst;
    const int skip = below ? f.rawRowsBefore : f.rawOneBefore;
    if (skip >= 0)
        showPageAt(b, skip, below ? last : 1);
}

// n and N in the listing, and the prompt's Enter: the next (or previous)
// entry whose name holds the last pattern, around the directory once.
void findInListing(Browser &b, bool forward) {
    if (b.findText.empty()) {
        beep();
        return;
    }
    const SearchPattern pattern = makeSearchPattern(b.findText);
    const EntryFind f =
        findEntry(b.currentPath, pattern, b.listOffset, b.selectedRow, forward, lastPageRow(b));
    if (f.match.raw < 0) {
        showNotFound(b);
        return;
    }
    showFoundEntry(b, f);
}

// The "Find:" prompt: true with findText set for a pattern typed or an
// empty Enter after an earlier one; false when cancelled or empty. A new
// size ends the prompt with what was typed; the browser repaints itself at
// that size and asks again with it.
bool askFindText(Browser &b) {
    PromptField field;
    fillField(field, cancelMarker);
    PromptEnd end = askFind(b.frameWidth, b.frameHeight, field);
    while (end == PromptEnd::resized) {
        repaintScreen(b);
        if (b.windowLost)
            return false;
        end = askFind(b.frameWidth, b.frameHeight, field);
    }
    if (end == PromptEnd::windowLost)
        b.windowLost = true;
    returnToScreen(b);
    if (end != PromptEnd::confirmed || isEnding(b))
        return false;
    if (field.length > 0)
        b.findText.assign(field.text.get(), static_cast<size_t>(field.length));
    return !b.findText.empty();
}

void findFromPrompt(Browser &b) {
    if (askFindText(b))
        findInListing(b, true);
}

// ---- The viewer's End and search ----

// Bytes read between looks at the keys and the progress row: a few
// milliseconds' worth from the page cache.
constexpr off_t longReadSpan = 16 << 20;
constexpr long progressAfterNs = 200000000; // progress shows after 0.2 s
constexpr off_t untilTheEnd = std::numeric_limits<off_t>::max() / 2;

// A count or search through the file: when it began, and what the keys
// typed meanwhile said.
struct LongRead {
    timespec started{};
    bool stopped = false; // Esc, Ctrl-C or q: the view stays where it was
    bool held = false;    // another key waits, to be read after
};

LongRead startLongRead() {
    LongRead r;
    clock_gettime(CLOCK_MONOTONIC, &r.started);
    return r;
}

bool isPastProgressDelay(const LongRead &r) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const long long ns =
        (now.tv_sec - r.started.tv_sec) * 1000000000LL + (now.tv_nsec - r.started.tv_nsec);
    return ns >= progressAfterNs;
}

// Takes one key typed meanwhile, if any: Esc, Ctrl-C and q stop the read (q
// also ends the program); any other key is put back for after.
void lookForStopKey(Browser &b, LongRead &r) {
    if (r.held)
        return;
    nodelay(b.frameWin, TRUE);
    const int key = wgetch(b.frameWin);
    if (key == ERR)
        return;
    if (key == keyEscape || key == keyCtrlC || key == keyQuit) {
        r.stopped = true;
        if (key == keyQuit)
            b.lastKey = keyQuit;
        return;
    }
    ungetch(key);
    r.held = true;
}

// Between spans: once the read has taken a while, its progress on row 3
// ("Searching... 42%") and a look at the keys. False once stopped.
bool goOnReading(Browser &b, LongRead &r, const char *what, off_t done, off_t total) {
    if (!isPastProgressDelay(r))
        return true;
    const long long percent = total > 0 ? std::clamp<long long>(done * 100 / total, 0, 99) : 0;
    clearRow(stdscr, 3);
    mvwprintw(stdscr, 3, 0, "%s %lld%%", what, percent);
    wnoutrefresh(stdscr);
    doupdate();
    lookForStopKey(b, r);
    return !r.stopped;
}

// Newlines from from up to stop, in spans, with progress; -1 when stopped.
// *reached gets where the count ended (the real end of a file whose size
// says nothing).
long long countNewlinesShown(Browser &b, LongRead &r, int fd, off_t from, off_t stop, off_t total,
                             off_t *reached) {
    long long count = 0;
    *reached = from;
    while (*reached < stop) {
        if (!goOnReading(b, r, "Counting lines...", *reached, total))
            return -1;
        const off_t spanEnd = std::min(stop, *reached + longReadSpan);
        off_t got = 0;
        count += countNewlinesInFile(fd, *reached, spanEnd, &got);
        const bool ended = got < spanEnd;
        *reached = got;
        if (ended)
            break;
    }
    return count;
}

// Rows line bytes from start to end take in the viewer; more than rows
// when the line is longer than its draw buffer.
int rowsOfLine(const Browser &b, int fd, off_t start, off_t end, int rows) {
    static char line[viewLineBuffer];
    const size_t length = static_cast<size_t>(std::min<off_t>(end - start, viewLineBuffer - 1));
    const ssize_t got = pread(fd, line, length, start);
    if (got < 0)
        return 1;
    if (end - start > viewLineBuffer - 1)
        return rows + 1;
    return drawWrapped(nullptr, 0, rows, 1, b.frameWidth - 2, line,
                       shownLength(line, static_cast<size_t>(got)));
}

// The first line of the last page: lines back from the end while they fill
// the frame's text rows (a line taller than them shows from its start).
off_t lastPageTop(const Browser &b, int fd, off_t end) {
    const int rows = b.frameHeight - 1;
    off_t top = end;
    int used = 0;
    while (top > 0) {
        const off_t start = lineStartBack(fd, top, 1);
        used += rowsOfLine(b, fd, start, top, rows);
        if (used > rows && top != end)
            break;
        top = start;
        if (used >= rows)
            break;
    }
    return top;
}

// End and G: the last page at once, its line number counted in spans.
void goToViewEnd(Browser &b) {
    struct stat seen {};
    const FdHandle file = openRegularForRead(b.currentPath, &seen);
    if (file.fd < 0)
        return;
    LongRead r = startLongRead();
    off_t end = seen.st_size;
    if (isSizeUntrusted(file.fd, seen) &&
        countNewlinesShown(b, r, file.fd, 0, untilTheEnd, 0, &end) < 0)
        return;
    const off_t top = lastPageTop(b, file.fd, end);
    if (!isSizeUntrusted(file.fd, seen)) {
        // The page at once, its number after the count (kept unknown when stopped).
        b.viewLine = unknownLine;
        keepViewLine(file.fd, b.viewPlace, b.viewLine, top, viewFrame(b), &seen);
        drawViewer(b);
        doupdate();
    }
    off_t reached = 0;
    const long long before = countNewlinesShown(b, r, file.fd, 0, top, top, &reached);
    if (before < 0 || isLineUnknown(static_cast<int>(std::min<long long>(before + 1, unknownLine))))
        return;
    b.viewLine = static_cast<int>(before) + 1;
    keepViewLine(file.fd, b.viewPlace, b.viewLine, top, viewFrame(b), &seen);
}

// The first match at or after from, in spans with progress; -1 when there
// is none or the search was stopped.
off_t searchForward(Browser &b, LongRead &r, int fd, const SearchPattern &p, off_t from,
                    off_t size) {
    const off_t stop = size > 0 ? size : untilTheEnd;
    while (from < stop) {
        if (!goOnReading(b, r, "Searching...", from, size))
            return -1;
        const off_t spanEnd = std::min(stop, from + longReadSpan);
        off_t reached = 0;
        const off_t at = findInFile(fd, p, from, spanEnd, &reached);
        if (at >= 0 || reached < spanEnd)
            return at;
        from = spanEnd;
    }
    return -1;
}

// The last match wholly before before, likewise.
off_t searchBackward(Browser &b, LongRead &r, int fd, const SearchPattern &p, off_t before) {
    for (off_t from = before; from > 0;) {
        if (!goOnReading(b, r, "Searching...", before - from, before))
            return -1;
        const off_t stop = std::max<off_t>(from - longReadSpan, 0);
        const off_t at = findLastInFile(fd, p, stop, from, before);
        if (at >= 0)
            return at;
        from = stop;
    }
    return -1;
}

// Shows the line that holds the match at found, its number counted from a
// line whose number is known: the first shown line, or the line after it.
bool showMatchLine(Browser &b, LongRead &r, int fd, const struct stat &seen, off_t found,
                   off_t knownAt, int knownLine) {
    const off_t start = lineStartBack(fd, found + 1, 1);
    off_t reached = 0;
    long long lines = 0;
    if (start >= knownAt)
        lines = countNewlinesShown(b, r, fd, knownAt, start, start - knownAt, &reached);
    else
        lines = -countNewlinesShown(b, r, fd, start, knownAt, knownAt - start, &reached);
    if (r.stopped)
        return false;
    const long long line = knownLine + lines;
    if (line < 1 || line >= std::numeric_limits<int>::max())
        return false;
    b.viewLine = static_cast<int>(line);
    keepViewLine(fd, b.viewPlace, b.viewLine, start, viewFrame(b), &seen);
    return true;
}

// n and N in the viewer, and the prompt's Enter: the next match after the
// first shown line, or the last before it; no wrap.
void findInViewer(Browser &b, bool forward) {
    if (b.findText.empty()) {
        beep();
        return;
    }
    struct stat seen {};
    const FdHandle file = openRegularForRead(b.currentPath, &seen);
    if (file.fd < 0)
        return;
    const SearchPattern p = makeSearchPattern(b.findText);
    const off_t size = isSizeUntrusted(file.fd, seen) ? 0 : seen.st_size;
    const off_t top = findViewLine(file.fd, b.viewPlace, b.viewLine, viewFrame(b), &seen);
    LongRead r = startLongRead();
    b.viewMarked = true;
    off_t found = -1;
    off_t knownAt = top;
    int knownLine = b.viewLine;
    if (forward) {
        knownAt = findViewLine(file.fd, b.viewPlace, b.viewLine + 1, viewFrame(b), &seen);
        knownLine = b.viewLine + 1;
        if (knownAt > top)
            found = searchForward(b, r, file.fd, p, knownAt, size);
    } else {
        found = searchBackward(b, r, file.fd, p, top);
    }
    if (r.stopped)
        return;
    if (found < 0 || !showMatchLine(b, r, file.fd, seen, found, knownAt, knownLine)) {
        if (!r.stopped)
            showNotFound(b);
    }
}

// The viewer's "Find:" (/) and its backward twin (?).
void findInViewerFromPrompt(Browser &b, bool forward) {
    if (askFindText(b))
        findInViewer(b, forward);
}

// ---- New file, copy and paste ----

// Asks for a new file's name into field. A new size ends the prompt with
// what was typed; the browser repaints itself at that size and asks again
// with it. True when a name was confirmed.
bool askNewName(Browser &b, PromptField &field) {
    PromptEnd end = askSaveLoc(b.frameWidth, b.frameHeight, field);
    while (end == PromptEnd::resized) {
        repaintScreen(b);
        if (b.windowLost)
            return false;
        end = askSaveLoc(b.frameWidth, b.frameHeight, field);
    }
    if (end == PromptEnd::windowLost)
        b.windowLost = true;
    return end == PromptEnd::confirmed;
}

// Ctrl-N: ask for a name and edit it in the directory shown.
void newFile(Browser &b) {
    if (isFileMode(b))
        return;
    PromptField field;
    fillField(field, cancelMarker);
    const bool named = askNewName(b, field);
    returnToScreen(b);
    if (!named || isEnding(b))
        return;
    char path[pathCapacity];
    if (!joinPath(path, pathCapacity, b.currentPath, field.text.get()))
        return;
    // The editor's window covered the frame on the screen; editPath has the
    // frame repainted, or the listing would be drawn over what it left.
    editPath(b, path);
    if (isEnding(b))
        return;
    wrefresh(stdscr);
    clearRow(b.frameWin, 2);
    wrefresh(b.frameWin);
}

// Ctrl-P: copy the highlighted regular file into the copy temp file.
void copyEntry(Browser &b) {
    if (isFileMode(b) || !isSlotFilled(b, b.selectedRow))
        return;
    const std::string &name = b.fileList[static_cast<size_t>(b.selectedRow)];
    char source[pathCapacity];
    if (!joinPath(source, pathCapacity, b.currentPath, name.c_str()))
        return;
    // Only a complete copy changes what is pending: a failed one leaves
    // the earlier copy in place.
    if (copyToTemp(source, b.copyFile) == CopyOutcome::copied) {
        b.copyName = name;
        b.copyPending = true;
    }
}

// Ctrl-V: paste a pending copy here, never over an existing file; then
// read the directory again.
void pasteCopy(Browser &b) {
    if (isFileMode(b))
        return;
    char dest[pathCapacity];
    if (b.copyPending && joinPath(dest, pathCapacity, b.currentPath, b.copyName.c_str())) {
        switch (pasteFromTemp(b.copyFile, dest)) {
        case PasteOutcome::pasted:
        case PasteOutcome::noCopy:
            // Pasted, or the copy file now holds another copy (or none):
            // nothing of this copy is pending any more.
            b.copyPending = false;
            b.copyName.clear();
            break;
        case PasteOutcome::refused:
        case PasteOutcome::failed: break; // the copy stays for another try
        }
    }
    reloadFromTop(b);
}

// ---- The loop and main ----

// Up, Down, Page Down and Page Up: the viewer's keys in file mode, the
// listing's otherwise.
void handleMoveKey(Browser &b, int key) {
    if (isFileMode(b)) {
        viewerKey(b, key);
        return;
    }
    switch (key) {
    case keyUp: moveUpInDirectory(b); break;
    case keyDown: moveDownInDirectory(b); break;
    case keyPageDown: pageDownInDirectory(b); break;
    case keyPageUp: pageUpInDirectory(b); break;
    default: break;
    }
}

// F1 (and ? in the listing): the help box of the mode; then the screen
// as it was, or repainted at a new size.
void showHelp(Browser &b, HelpKeys keys) {
    if (showHelpBox(keys, b.frameWin) == HelpEnd::gone) {
        b.inputGone = true;
        return;
    }
    if (!isSizeUnchanged(b.screenHeight, b.screenWidth))
        repaintScreen(b);
    else
        restageScreen(b);
}

// The viewer's keys that reach far: Home and g, End and G, "/", "?", "n", "N".
void viewerReachKey(Browser &b, int key) {
    if (!b.fileShown)
        return;
    leaveLongLine(b);
    switch (key) {
    case keyHome:
    case 'g': b.viewLine = 1; break;
    case keyEnd:
    case 'G': goToViewEnd(b); break;
    case '/': findInViewerFromPrompt(b, true); break;
    case '?': findInViewerFromPrompt(b, false); break;
    case 'n': findInViewer(b, true); break;
    case 'N': findInViewer(b, false); break;
    default: break;
    }
}

// Home, End, "/", "n" and "N": the viewer's in file mode, the listing's otherwise.
void handleFindKey(Browser &b, int key) {
    if (isFileMode(b)) {
        viewerReachKey(b, key);
        return;
    }
    switch (key) {
    case keyHome: goToFirstEntry(b); break;
    case keyEnd: goToLastEntry(b); break;
    case '/': findFromPrompt(b); break;
    case 'n': findInListing(b, true); break;
    case 'N': findInListing(b, false); break;
    case '?': showHelp(b, HelpKeys::browser); break;
    default: break;
    }
}

void dispatchKey(Browser &b, int key) {
    switch (key) {
    case keyCtrlD: cycleTheme(b); break;
    case keyEnter: openEntry(b); break;
    case keyCtrlN: newFile(b); break;
    case keyCtrlP: copyEntry(b); break;
    case keyCtrlV: pasteCopy(b); break;
    case keyLeft: goUp(b); break;
    case keyRight: openEntry(b); break;
    case keyDown:
    case keyUp:
    case keyPageDown:
    case keyPageUp: handleMoveKey(b, key); break;
    case keyHome:
    case keyEnd:
    case '/':
    case '?':
    case 'g':
    case 'G':
    case 'n':
    case 'N': handleFindKey(b, key); break;
    case keyF1: showHelp(b, isFileMode(b) ? HelpKeys::viewer : HelpKeys::browser); break;
    case keyResize: followTerminalSize(b, true); break;
    default: break;
    }
}

// Screen readers and braille displays follow the terminal's cursor, hidden
// as it is: while a key is awaited it rests on the highlighted name's first
// cell, or on the first cell of the viewer's first line: by the mode the
// pass drew, not a second look at the path.
void placeCursorForReaders(const Browser &b, bool isViewer) {
    if (isViewer)
        wmove(b.frameWin, 1, viewerColumn);
    else
        wmove(b.frameWin, b.selectedRow + 1, nameColumn);
}

// The first page of the start directory (none for a start file) and the
// help rows, before the first pass.
void loadStartPage(Browser &b) {
    b.fileCount = findFileCount(b.currentPath);
    b.fileList = newNameArray();
    if (!isFile(b.currentPath))
        addFiles(b.currentPath, b.fileList, 0, pageLimit(b));
    b.listOffset = 0;
    drawHelpRows(true);
    // A start on a file shows nothing but its question until it is answered.
    if (!isFile(b.currentPath))
        showNoticeRow(b, startNotice);
}

// One pass of the browser loop; false when the loop is to end.
bool runPass(Browser &b) {
    reachExistingDirectory(b);
    clearRow(stdscr, 3);
    const bool isFileShown = isFileMode(b);
    if (isFileShown)
        runFileStep(b);
    else
        drawListingRows(b);
    if (isEnding(b))
        return false; // nothing more to show, on a screen the frame may not fit
    printPathLine(b, "\n");
    b.pathLineShown = true;
    // Placed before the update, so the key read has nothing left to send.
    if (!b.editorReturned)
        placeCursorForReaders(b, isFileShown);
    // One update for the whole pass: what was staged goes out in one go.
    stageBoth(b);
    doupdate();
    if (b.editorReturned) {
        returnFromEditor(b);
        return true;
    }
    b.lastKey = readCommandKey(b.frameWin);
    if (b.lastKey == keyGone)
        return false;
    if (b.lastKey != keyResize)
        clearNoticeRow(b);
    dispatchKey(b, b.lastKey);
    return !isEnding(b);
}

} // namespace

int main(int argc, char **argv) {
    // Before any message: an argument echoed on standard error is shown in
    // the locale's characters, and so is every name on the screen.
    std::setlocale(LC_CTYPE, "");
    const char *pathArg = nullptr;
    switch (readOptions(argc, argv, &pathArg)) {
    case Options::done:
        if (isStdoutFlushed())
            return 0;
        std::fputs(stdoutLostText, stderr);
        return 1;
    case Options::usageError: return 2;
    case Options::run: break;
    }
    static Browser b; // large path buffers: keep them off the stack
    if (!setStartPath(b, pathArg))
        return 1;
    catchHangUpAndTermination();
    if (!startScreen(b))
        return 1;
    loadStartPage(b);
    while (runPass(b)) {
    }
    endwin();
    if (b.windowLost) {
        reportLostWindow();
        return 1;
    }
    endOnCaughtSignal();
    return 0;
}
