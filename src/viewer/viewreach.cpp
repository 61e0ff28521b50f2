// The viewer's long reads: the spans they read in, with progress on row 3
// and a look at the keys between them so that Esc stops them; the last
// page and the row of a far place, shown before their numbers are counted;
// and End.

#include "viewer/viewreach.h"

#include <curses.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <ctime>

#include "files/fdhandle.h"
#include "files/search.h"
#include "terminal/clock.h"
#include "terminal/display.h"
#include "terminal/keys.h"
#include "viewer/viewdraw.h"
#include "viewer/viewfile.h"
#include "viewer/viewrows.h"

LongRead startLongRead() {
    LongRead r;
    r.started = monotonicNow();
    r.lastLook = r.started;
    return r;
}

namespace {

constexpr long long progressAfterNs = 200'000'000; // progress shows after 0.2 s
constexpr long long lookEveryNs = 50'000'000;      // the keys are looked at this often at least

// Takes one key typed meanwhile, if any: Esc, Ctrl-C and q stop the read (q
// also ends the program); any other key is put back for after.
void lookForStopKey(const ViewPane &pane, LongRead &r) {
    if (r.held)
        return;
    const int key = readWaitingKey(pane.win); // a lone Esc comes after the escape delay
    if (key == ERR)
        return;
    if (key == keyEscape || key == keyCtrlC || key == keyQuit) {
        r.stopped = true;
        r.quit = key == keyQuit;
        return;
    }
    putBackKey(key);
    r.held = true;
}

void drawProgress(const char *what, off_t done, off_t total) {
    const long long percent = total > 0 ? std::clamp<long long>(done * 100 / total, 0, 99) : 0;
    wmove(stdscr, 3, 0);
    wclrtoeol(stdscr);
    mvwprintw(stdscr, 3, 0, "%s %lld%%", what, percent);
    wnoutrefresh(stdscr);
    doupdate();
}

} // namespace

bool goOnReading(const ViewPane &pane, LongRead &r, const char *what, off_t done, off_t total) {
    timespec at = monotonicNow();
    // The span just read, if this read's progress shows one.
    if (r.lastDone >= 0 && done > r.lastDone)
        fitSteps(r.spans, done - r.lastDone, nanosBetween(r.spanBegan, at));
    if (nanosBetween(r.started, at) >= progressAfterNs) {
        drawProgress(what, done, total);
        lookForStopKey(pane, r);
        at = monotonicNow();
        r.lastLook = at;
    } else if (nanosBetween(r.lastLook, at) >= lookEveryNs) {
        lookForStopKey(pane, r);
        r.lastLook = at;
    }
    r.lastDone = done;
    r.spanBegan = at;
    return !r.stopped;
}

// Newlines from from up to stop, in spans, with progress; -1 when stopped.
// *reached gets where the count ended (the real end of a file whose size
// says nothing).
long long countNewlinesShown(const ViewPane &pane, LongRead &r, int fd, off_t from, off_t stop,
                             off_t total, off_t *reached) {
    long long count = 0;
    *reached = from;
    while (*reached < stop) {
        if (!goOnReading(pane, r, "Counting lines...", *reached - from, total))
            return -1;
        const off_t spanEnd = std::min(stop, *reached + r.spans.size);
        off_t got = 0;
        count += countNewlinesInFile(fd, *reached, spanEnd, &got);
        const bool ended = got < spanEnd;
        *reached = got;
        if (ended)
            break;
    }
    return count;
}

namespace {

// Rows line bytes from start to end take in the viewer; more than rows
// when the line is longer than its draw buffer.
int rowsOfLine(const ViewPane &pane, int fd, off_t start, off_t end, int rows) {
    static char line[viewLineBuffer];
    const size_t length = static_cast<size_t>(std::min<off_t>(end - start, viewLineBuffer - 1));
    const ssize_t got = preadSome(fd, line, length, start);
    if (got < 0)
        return 1;
    if (end - start > viewLineBuffer - 1)
        return rows + 1;
    return drawWrapped(nullptr, 0, rows, 1, pane.width - 2, line,
                       shownLength(line, static_cast<size_t>(got)));
}

} // namespace

// The last page: lines back from the end while they fill the frame's text
// rows; a line that would pass the frame's top shows only its last rows, so
// the file's last row ends the frame and no row is left blank.
LastPage lastPageTop(const ViewPane &pane, int fd, off_t end) {
    const int rows = textRows(pane);
    LastPage page{end, 0};
    int used = 0;
    while (page.top > 0 && used < rows) {
        const off_t start = lineStartBack(fd, page.top, 1);
        const int lineRows = rowsOfLine(pane, fd, start, page.top, rows);
        page.top = start;
        if (used + lineRows > rows) {
            page.topRows = rows - used;
            break;
        }
        used += lineRows;
    }
    return page;
}

// The view's first line becomes `line`, starting at top; a view inside
// that line keeps its rows.
void numberFirstLine(Viewer &v, const ViewPane &pane, int fd, const struct stat &seen,
                     ViewLine line, off_t top) {
    const bool inside = isInsideLongLine(v);
    v.viewLine = line;
    keepViewLine(fd, v.viewPlace, v.viewLine, top, viewFrame(pane), &seen);
    if (inside)
        v.viewRowLine = v.viewLine;
}

// The last page, its first line numbered line: when only that line's last
// rows show, the view goes inside it, a frame of the rows above kept for
// Up. The layout reads the line from its start, as a jump to a search's
// match does.
void showLastPage(Viewer &v, const ViewPane &pane, int fd, const struct stat &seen, ViewLine line,
                  const LastPage &page) {
    leaveLongLine(v);
    numberFirstLine(v, pane, fd, seen, line, page.top);
    if (page.topRows <= 0)
        return;
    const size_t shown = static_cast<size_t>(page.topRows);
    RowsAbove above;
    const RowStart last = rowHolding(fd, page.top, untilTheEnd, textWidth(pane),
                                     static_cast<size_t>(textRows(pane)) + shown - 1, above);
    // Rows that join no cells (a line of combining marks) may yet fit.
    if (above.size() < shown)
        return;
    RowStart row = last;
    if (shown > 1) {
        const auto first = above.end() - static_cast<std::ptrdiff_t>(shown - 1);
        row = RowStart{first->first, first->second};
        above.erase(first, above.end());
    }
    enterLongLine(v, pane, fd, seen, page.top, row, std::move(above));
}

// True when the file's size or times are no longer what seen shows.
bool hasChangedSince(int fd, const struct stat &seen) {
    struct stat now {};
    if (fstat(fd, &now) != 0)
        return false;
    return now.st_size != seen.st_size || now.st_mtim.tv_sec != seen.st_mtim.tv_sec ||
           now.st_mtim.tv_nsec != seen.st_mtim.tv_nsec;
}

bool isSizeUnknown(int fd, const struct stat &seen) {
    char byte = 0;
    return isOnSizelessFileSystem(fd) || (seen.st_size == 0 && preadSome(fd, &byte, 1, 0) > 0);
}

// How a long read ended that was stopped.
FindEnd stoppedEnd(const LongRead &r) {
    return r.quit ? FindEnd::quit : FindEnd::stopped;
}

void showViewNow(Viewer &v, const ViewPane &pane) {
    drawViewer(v, pane);
    wnoutrefresh(stdscr);
    wnoutrefresh(pane.win);
    doupdate();
}

// Inside a line taller than the frame, the row that holds the match at
// found comes first, unless the line's first rows show it: fewer than a
// frame of rows lie above the row that holds it.
void showRowOfMatch(Viewer &v, const ViewPane &pane, int fd, const struct stat &seen, off_t start,
                    off_t found) {
    const size_t frameRows = static_cast<size_t>(textRows(pane));
    RowsAbove above;
    const RowStart row = rowHolding(fd, start, found, textWidth(pane), frameRows, above);
    if (above.size() < frameRows)
        return;
    enterLongLine(v, pane, fd, seen, start, row, std::move(above));
}

namespace {

// End once on the file as opened: the last page at once, its number
// counted after; true when done, false when the file changed under the
// count (and is to be read again), with *end set to how it ended.
bool showEndOnce(Viewer &v, const ViewPane &pane, FindEnd *end) {
    *end = FindEnd::found;
    struct stat seen {};
    const FdHandle file = openRegularForRead(pane.path, &seen);
    if (file.fd < 0)
        return true;
    if (v.viewPlace.endLine > 0 && isViewPlaceKept(file.fd, v.viewPlace, seen, viewFrame(pane))) {
        // Counted before, and the file is the one counted: no count again.
        showLastPage(v, pane, file.fd, seen, v.viewPlace.endLine,
                     lastPageTop(pane, file.fd, seen.st_size));
        return true;
    }
    LongRead r = startLongRead();
    off_t fileEnd = seen.st_size;
    const bool readToEnd = isReadToItsEnd(file.fd, seen);
    if (readToEnd && countNewlinesShown(pane, r, file.fd, 0, untilTheEnd, 0, &fileEnd) < 0) {
        *end = stoppedEnd(r);
        return true;
    }
    const LastPage page = lastPageTop(pane, file.fd, fileEnd);
    if (!readToEnd) {
        // The page at once, its number after the count (kept unknown when stopped).
        showLastPage(v, pane, file.fd, seen, unknownLine, page);
        showViewNow(v, pane);
    }
    off_t reached = 0;
    const long long before = countNewlinesShown(pane, r, file.fd, 0, page.top, page.top, &reached);
    if (before < 0) {
        *end = stoppedEnd(r);
        return true;
    }
    if (hasChangedSince(file.fd, seen))
        return false;
    if (isLineUnknown(before + 1))
        return true;
    if (readToEnd)
        showLastPage(v, pane, file.fd, seen, before + 1, page);
    else
        numberFirstLine(v, pane, file.fd, seen, before + 1, page.top);
    if (v.viewPlace.known)
        v.viewPlace.endLine = v.viewLine;
    return true;
}

} // namespace

FindEnd goToViewEnd(Viewer &v, const ViewPane &pane) {
    FindEnd end = FindEnd::found;
    // A file whose size changed under the count is read again as it now is.
    int tries = 0;
    while (!showEndOnce(v, pane, &end) && ++tries < changedReadTries)
        continue;
    return end;
}
