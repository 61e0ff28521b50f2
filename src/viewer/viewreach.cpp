// The viewer's long reads: End's last page and its line count, the
// search forward and back, and the way to a line by its number or a
// fraction of the file, each in spans with progress on row 3 and a look at
// the keys between them, so Esc stops it.

#include "viewer/viewreach.h"

#include <curses.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <ctime>
#include <limits>

#include "files/fdhandle.h"
#include "files/search.h"
#include "terminal/display.h"
#include "terminal/keys.h"
#include "viewer/viewfile.h"
#include "viewer/viewrows.h"

namespace {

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
    bool quit = false;    // it was q: the program is to end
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

// Between spans: once the read has taken a while, its progress on row 3
// ("Searching... 42%") and a look at the keys. False once stopped.
bool goOnReading(const ViewPane &pane, LongRead &r, const char *what, off_t done, off_t total) {
    if (!isPastProgressDelay(r))
        return true;
    const long long percent = total > 0 ? std::clamp<long long>(done * 100 / total, 0, 99) : 0;
    wmove(stdscr, 3, 0);
    wclrtoeol(stdscr);
    mvwprintw(stdscr, 3, 0, "%s %lld%%", what, percent);
    wnoutrefresh(stdscr);
    doupdate();
    lookForStopKey(pane, r);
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
        if (!goOnReading(pane, r, "Counting lines...", *reached, total))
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

// The last page: where its first line starts, and how many of that line's
// rows show, its last ones, when the page holds only its end.
struct LastPage {
    off_t top = 0;   // the first shown line's first byte
    int topRows = 0; // rows of that line that show, from its end; 0 for all
};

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

// A file changed under a long read is read again as it now is, this many
// times at most: one that never stops changing is shown as last read.
constexpr int changedReadTries = 3;

// True when the file's size or times are no longer what seen shows.
bool hasChangedSince(int fd, const struct stat &seen) {
    struct stat now {};
    if (fstat(fd, &now) != 0)
        return false;
    return now.st_size != seen.st_size || now.st_mtim.tv_sec != seen.st_mtim.tv_sec ||
           now.st_mtim.tv_nsec != seen.st_mtim.tv_nsec;
}

// How a long read ended that was stopped.
FindEnd stoppedEnd(const LongRead &r) {
    return r.quit ? FindEnd::quit : FindEnd::stopped;
}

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
        drawViewer(v, pane);
        wnoutrefresh(stdscr);
        wnoutrefresh(pane.win);
        doupdate();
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

namespace {

// The first match at or after from, in spans with progress; -1 when there
// is none or the search was stopped.
off_t searchForward(const ViewPane &pane, LongRead &r, int fd, const SearchPattern &p, off_t from,
                    off_t size) {
    const off_t stop = size > 0 ? size : untilTheEnd;
    while (from < stop) {
        if (!goOnReading(pane, r, "Searching...", from, size))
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

// The last match that starts before before, likewise; limit is the
// file's end as known.
off_t searchBackward(const ViewPane &pane, LongRead &r, int fd, const SearchPattern &p,
                     off_t before, off_t limit) {
    for (off_t from = before; from > 0;) {
        if (!goOnReading(pane, r, "Searching...", before - from, before))
            return -1;
        const off_t stop = std::max<off_t>(from - longReadSpan, 0);
        const off_t at = findLastInFile(fd, p, stop, from, limit);
        if (at >= 0)
            return at;
        from = stop;
    }
    return -1;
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

// Shows the line that holds the match at found, its number counted from a
// line whose number is known: the first shown line, or the line after it.
bool showMatchLine(Viewer &v, const ViewPane &pane, LongRead &r, int fd, const struct stat &seen,
                   off_t found, off_t knownAt, ViewLine knownLine) {
    const off_t start = lineStartBack(fd, found + 1, 1);
    off_t reached = 0;
    long long lines = 0;
    if (start >= knownAt)
        lines = countNewlinesShown(pane, r, fd, knownAt, start, start - knownAt, &reached);
    else
        lines = -countNewlinesShown(pane, r, fd, start, knownAt, knownAt - start, &reached);
    if (r.stopped)
        return false;
    const ViewLine line = knownLine + lines;
    if (line < 1)
        return false;
    leaveLongLine(v);
    v.viewLine = line;
    keepViewLine(fd, v.viewPlace, v.viewLine, start, viewFrame(pane), &seen);
    showRowOfMatch(v, pane, fd, seen, start, found);
    return true;
}

// The match last found holds for n and N while the file is the one it was
// found in and the view has not moved since.
bool isMatchKept(const Viewer &v, int fd, const struct stat &seen) {
    return v.viewMatchAt >= 0 && isViewPlaceKept(fd, v.viewMatchPlace, seen, ViewFrame{});
}

void keepMatch(Viewer &v, int fd, const struct stat &seen, off_t found) {
    keepViewLine(fd, v.viewMatchPlace, 1, 0, ViewFrame{}, &seen);
    v.viewMatchAt = v.viewMatchPlace.known ? found : -1;
}

} // namespace

FindEnd findInViewer(Viewer &v, const ViewPane &pane, bool forward, bool again) {
    if (lastPattern().empty())
        return FindEnd::noPattern;
    const SearchPattern p = makeSearchPattern(lastPattern());
    v.viewMarked = true;
    for (int tries = 0;; ++tries) {
        struct stat seen {};
        FdHandle file;
        const off_t top = openFirstShownLine(v, pane, file, seen);
        if (top < 0)
            return FindEnd::notFound;
        if (isInsideLongLine(v))
            relayOutRows(v, pane, file.fd, top);
        // From the first byte shown, or, for n and N, the match last found.
        off_t from = isInsideLongLine(v) ? v.viewRowAt : top;
        if (again && isMatchKept(v, file.fd, seen))
            from = v.viewMatchAt + (forward ? 1 : 0);
        const off_t size = v.viewPlace.readToEnd ? 0 : seen.st_size;
        LongRead r = startLongRead();
        const off_t found =
            forward ? searchForward(pane, r, file.fd, p, from, size)
                    : searchBackward(pane, r, file.fd, p, from, size > 0 ? size : untilTheEnd);
        if (r.stopped)
            return stoppedEnd(r);
        if (hasChangedSince(file.fd, seen) && tries < changedReadTries)
            continue; // read again as it now is
        if (found < 0)
            return FindEnd::notFound;
        if (!showMatchLine(v, pane, r, file.fd, seen, found, top, v.viewLine))
            return r.stopped ? stoppedEnd(r) : FindEnd::notFound;
        keepMatch(v, file.fd, seen, found);
        return FindEnd::found;
    }
}
