// The browser's frame and the screen around it: the frame laid out at the
// terminal's size, the listing read and drawn, the path line, the prompts
// asked over the screen and the editor's run, for the loop and for the file
// and find keys alike.

#include <curses.h>
#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "browser/keptlisting.h"
#include "browser/listing.h"
#include "editor/editor.h"
#include "files/fdhandle.h"
#include "files/paths.h"
#include "terminal/display.h"
#include "terminal/geometry.h"
#include "terminal/keys.h"
#include "terminal/notice.h"
#include "terminal/screen.h"
#include "terminal/screensize.h"
#include "viewer/viewer.h"

namespace {

constexpr int detailsCells = 15; // the size (4 cells), a blank and the time (10)

// Blanks the frame and its cells on the terminal, repainting both windows.
void clearFrame(const Browser &b) {
    wclear(b.frameWin);
    refreshBoth(b);
}

// Puts currentPath and name into entryPath; false, leaving it empty, when
// they do not fit. A name whose full path does not fit is drawn in the
// directory colour.
bool fillEntryPath(Browser &b, const std::string &name) {
    std::memset(b.entryPath, 0, sizeof b.entryPath);
    return joinPath(b.entryPath, pathCapacity, b.currentPath, name.c_str());
}

// The listing's note after the path, while a listing is shown: a file's
// path has none. The mode is the one the pass drew, not a second look at
// the path.
const char *pathLabel(const Browser &b) {
    return b.passOnFile ? "" : b.listingLabel.c_str();
}

// The browser's screen around its frame, as the screen unit draws it.
ScreenBehind screenBehind(const Browser &b) {
    ScreenBehind behind;
    behind.pathLine = b.pathLineShown ? b.currentPath : nullptr;
    behind.pathLabel = pathLabel(b);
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
    wnoutrefresh(b.frameWin);
}

// Reads the page again for the frame's height. The highlighted name stays
// highlighted: when its row is below the frame's last, the page moves on
// until the name sits on that row.
void rereadPageKeepingHighlight(Browser &b) {
    const std::string name =
        isSlotFilled(b, b.selectedRow) ? b.fileList[static_cast<size_t>(b.selectedRow)] : "";
    const int lastRow = std::max(b.frameHeight - 2, 0);
    const bool isBelowFrame = b.selectedRow > lastRow && !name.empty();
    holdListing(b, false);
    if (isBelowFrame) {
        // Counted in the listing, not on the page: the name may lie past the
        // new page's end, and "." and ".." anywhere before it.
        const int at = indexOfName(b.listing, name, indexAtSkip(b.listing, b.listOffset));
        const int offset = at < 0 ? -1 : skipShowingIndex(b.listing, at, b.listOffset, lastRow);
        if (offset > b.listOffset) {
            b.scrollSteps += offset - b.listOffset;
            b.listOffset = offset;
        }
        if (at >= 0)
            b.selectedRow = at - indexAtSkip(b.listing, b.listOffset); // else gone meanwhile
    }
    loadListingPage(b, b.listOffset, pageLimit(b));
    b.selectedRow = std::min(b.selectedRow, lastRow);
}

// In directory mode, the page read again for the frame's height and drawn.
void redrawPage(Browser &b) {
    if (isFileMode(b) || b.windowLost)
        return;
    rereadPageKeepingHighlight(b);
    drawListingRows(b);
}

// One ask of the browser's prompt, in a box placed by the frame's size.
PromptEnd askPromptOnce(const Browser &b, BrowserPrompt prompt, PromptField &field) {
    switch (prompt) {
    case BrowserPrompt::newFileName: return askSaveLoc(b.frameWidth, b.frameHeight, field);
    case BrowserPrompt::find: return askFind(b.frameWidth, b.frameHeight, field);
    case BrowserPrompt::rename: return askRenameTo(b.frameWidth, b.frameHeight, field);
    case BrowserPrompt::newDirectory: return askNewDirectory(b.frameWidth, b.frameHeight, field);
    case BrowserPrompt::goTo: return askGoTo(b.frameWidth, b.frameHeight, field);
    case BrowserPrompt::findBack: return askFindBackwards(b.frameWidth, b.frameHeight, field);
    case BrowserPrompt::goToLine: return askGoToLine(b.frameWidth, b.frameHeight, field);
    }
    return PromptEnd::cancelled;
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

// True when the frame is still the one laid out for the present size: a
// shrink and a grow back while the editor ran bring back the size, but
// curses cut the frame on the shrink and stretched it on the grow.
bool isFrameAtPresentSize(const Browser &b) {
    int rows = 0;
    int cols = 0;
    getmaxyx(b.frameWin, rows, cols);
    return isSizeUnchanged(b.screenHeight, b.screenWidth) && rows == frameRows(b.screenHeight) &&
           cols == frameCols(b.screenWidth);
}

// After an editor run: where the editor drew the screen around its window
// at the present size, only the frame is laid out again under it; the rest
// stays as the editor left it.
void takeUpEditorsSize(Browser &b, const ScreenBehind &behind) {
    if (isFrameAtPresentSize(b) || !isDrawnAtPresentSize(behind))
        return;
    layOutFrame(b);
    redrawPage(b);
}

long long wallClockNanos() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

// The size and time columns of one entry, right-aligned in the frame, one
// blank cell before its edge.
void drawDetails(const Browser &b, int row, const EntryFacts &facts, long long now) {
    char size[16];
    char time[16];
    formatEntrySize(size, sizeof size, facts);
    formatEntryTime(time, sizeof time, facts.known ? facts.modified : 0, now);
    if (!facts.known)
        time[0] = '\0';
    char cells[sizeof size + sizeof time + 2];
    std::snprintf(cells, sizeof cells, "%4s %10s", size, time);
    const int column = b.frameWidth - 1 - detailsCells;
    if (nameRoom(b) > 0 && wmove(b.frameWin, row, column) != ERR)
        waddnstr(b.frameWin, cells, detailsCells);
}

} // namespace

// Sends the screen, then the frame over it, in two writes.
void refreshBoth(const Browser &b) {
    wrefresh(stdscr);
    wrefresh(b.frameWin);
}

// Loads the page from listOffset after a scroll step and blanks the frame.
// Unlike wclear, werase does not force a repaint of the whole terminal, and
// the blank frame is only staged: the next pass draws the names over it and
// sends the screen once.
void showScrolledPage(Browser &b, int limit) {
    loadListingPage(b, b.listOffset, limit);
    werase(b.frameWin);
}

// Prints currentPath on the path line of the screen as laid out.
void printPathLine(const Browser &b, const char *tail) {
    drawPathLine(b.currentPath, pathLabel(b), b.screenWidth, tail);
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

// The frame's rows the page's names take: every name of a short directory,
// else the frame's rows, less one while the last name is not on the page.
int listingRows(const Browser &b) {
    if (b.fileCount <= b.frameHeight)
        return b.fileCount;
    if (b.fileCount - b.listOffset > b.frameHeight)
        return b.frameHeight;
    return b.frameHeight - 1;
}

// Cells between the name column and the frame's edge: a wider name is cut
// there, so it never wraps over the rows of the names after it; with the
// details shown it is cut before them.
int nameRoom(const Browser &b) {
    const int room = std::max(b.frameWidth - nameColumn, 0);
    return b.showDetails ? std::max(room - detailsCells - 2, 0) : room;
}

// Draws the page from frame row 1: listingRows names, the highlighted one
// reversed, regular files in the file colour, each cut at the frame's edge
// (before the details, when shown). Staged for the next update: the pass
// sends the screen once, after the path line.
void drawListingRows(Browser &b) {
    const int rows = listingRows(b);
    const long long now = wallClockNanos();
    for (int i = 0; i < rows; ++i) {
        if (!isSlotFilled(b, i))
            break;
        const std::string &name = b.fileList[static_cast<size_t>(i)];
        if (i == b.selectedRow)
            wattr_on(b.frameWin, A_REVERSE, nullptr);
        if (fillEntryPath(b, name) && isFile(b.entryPath))
            wattr_on(b.frameWin, COLOR_PAIR(pairFileEntry), nullptr);
        if (wmove(b.frameWin, i + 1, nameColumn) != ERR)
            drawFitted(b.frameWin, name.data(), name.size(), nameRoom(b));
        wattr_off(b.frameWin, COLOR_PAIR(pairFileEntry), nullptr);
        wattr_off(b.frameWin, A_REVERSE, nullptr);
        if (b.showDetails && static_cast<size_t>(i) < b.pageFacts.size())
            drawDetails(b, i + 1, b.pageFacts[static_cast<size_t>(i)], now);
    }
    stageBoth(b);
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

// A directory that lists as empty because it cannot be read says why.
void noteUnreadableDirectory(const Browser &b) {
    if (b.fileCount > 0 || isFile(b.currentPath))
        return;
    const FdHandle dir(open(b.currentPath, O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC));
    if (dir.fd >= 0)
        return;
    const int error = errno;
    char name[pathCapacity];
    std::memcpy(name, b.currentPath, std::strlen(b.currentPath) + 1);
    for (size_t len = std::strlen(name); len > 1 && name[len - 1] == '/'; --len)
        name[len - 1] = '\0';
    showNoticef(NoticeKind::error, "cannot read %s: %s", noticeName(name), std::strerror(error));
}

void clearRow(WINDOW *win, int row) {
    wmove(win, row, 0);
    wclrtoeol(win);
}

// Stages both windows for the next refresh without writing to the terminal:
// the screen that reaches it is the same, in one write instead of many.
void stageBoth(const Browser &b) {
    wnoutrefresh(stdscr);
    wnoutrefresh(b.frameWin);
}

// Counts and loads the directory from its first entry, as every change of
// directory does; the highlight is left to the caller.
void reloadFromTop(Browser &b) {
    holdListingHead(b);
    fillPage(b, 0, pageLimit(b));
    b.listOffset = 0;
    b.scrollSteps = 0;
    clearFrame(b);
}

// Shows currentPath's listing afresh: highlight on the first entry, no
// file shown, the viewer back at line 1, the path line rewritten.
void listFromTop(Browser &b) {
    b.selectedRow = 0;
    b.viewer.fileShown = false;
    b.viewer.viewLine = 1;
    leaveViewer(b.viewer);
    clearRow(stdscr, 0);
    refreshBoth(b);
    printPathLine(b, "");
    reloadFromTop(b);
    noteUnreadableDirectory(b);
}

// The one repaint of the browser's screen at the present size, which it
// also does behind a prompt or the help box when that sees a new size: the
// layout, and the page read again and drawn. Staged only.
void repaintScreen(Browser &b) {
    layOutScreen(b);
    redrawPage(b);
}

PromptEnd askOverScreenFor(Browser &b, BrowserPrompt prompt, PromptField &field) {
    PromptEnd end = askPromptOnce(b, prompt, field);
    while (end == PromptEnd::resized) {
        repaintScreen(b);
        if (b.windowLost)
            return PromptEnd::cancelled;
        end = askPromptOnce(b, prompt, field);
    }
    if (end == PromptEnd::windowLost)
        b.windowLost = true;
    returnToScreen(b);
    return isEnding(b) ? PromptEnd::cancelled : end;
}

bool askOverScreen(Browser &b, BrowserPrompt prompt, PromptField &field) {
    return askOverScreenFor(b, prompt, field) == PromptEnd::confirmed;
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
// not be created, "q" ended a wait for a bigger screen, or a signal or
// Ctrl-C ends the program.
bool isEnding(const Browser &b) {
    return b.inputGone || b.windowLost || b.lastKey == keyQuit || isSignalCaught();
}

// Runs the editor on path with the cursor shown, as both callers need.
void editPath(Browser &b, const char *path) {
    // The editor has text to keep: a signal is only noted there.
    const SignalHandling was = setSignalHandling(SignalHandling::held);
    curs_set(2);
    ScreenBehind behind = screenBehind(b);
    if (run(path, &behind) == EditorEnd::windowLost)
        b.windowLost = true;
    curs_set(0);
    setSignalHandling(was);
    if (!b.windowLost)
        takeUpEditorsSize(b, behind);
    returnToScreen(b);
}
