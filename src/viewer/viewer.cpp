// The viewer: a file's lines drawn in the browser's frame from the line
// shown first, wrapped where long, the rows inside a line taller than the
// frame, and the keys that move through them; End and the search, over
// what viewfile reads and the substring search (files/search) finds.

#include "viewer/viewer.h"

#include <curses.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <ctime>
#include <limits>
#include <string_view>
#include <vector>

#include "files/fdhandle.h"
#include "files/search.h"
#include "terminal/display.h"
#include "terminal/keys.h"
#include "viewer/viewfile.h"

namespace {

// The viewer's frame as its reading sees it: the kept place holds for one size.
ViewFrame viewFrame(const ViewPane &pane) {
    return ViewFrame{pane.height, pane.width};
}

// True when at least `needed` newlines (or, for needed <= 0, any byte)
// follow the first line shown.
bool canScrollBy(Viewer &v, const ViewPane &pane, ViewLine needed) {
    struct stat seen {};
    const FdHandle file = openRegularForRead(pane.path, &seen);
    return file.fd >= 0 &&
           hasNewlinesAhead(file.fd, v.viewPlace, v.viewLine, needed, viewFrame(pane), &seen);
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

// Lines Page Down moves: frameHeight - 5, or, after a page where a line
// wrapped, no further than the first line not wholly shown (at least one),
// so that no line passes unseen.
ViewLine pageDownStep(const Viewer &v, const ViewPane &pane) {
    const int page = pane.height - 5;
    return v.viewWrapped ? std::clamp(v.viewWhole, 1, page) : page;
}

// Newlines that must follow the first shown line before a step of `step`
// lines down: a page's worth, or only the step's while wrapped lines have
// pushed text below the frame, which the page's worth could leave unseen.
ViewLine newlinesWanted(const Viewer &v, const ViewPane &pane, ViewLine step) {
    return v.viewWrapped && v.viewBelow ? step : pane.height - 5;
}

int textRows(const ViewPane &pane) {
    return pane.height - 1;
}

int textWidth(const ViewPane &pane) {
    return pane.width - 2;
}

// True while the view stands on a row inside its first line.
bool isInsideLongLine(const Viewer &v) {
    return v.viewRowLine != 0 && v.viewRowLine == v.viewLine;
}

void leaveLongLine(Viewer &v) {
    v.viewRowLine = 0;
    v.viewRowsAbove.clear();
}

// The rows inside a line hold while the file is the one seen when the view
// went into it and the line still starts where it did; a file read to its
// end (as the view's place, just found, says) is read again at every key
// anyway.
bool isRowPlaceKept(const Viewer &v, int fd, const struct stat &seen, off_t lineStart) {
    return v.viewPlace.readToEnd || (isViewPlaceKept(fd, v.viewRowPlace, seen, ViewFrame{}) &&
                                     v.viewRowPlace.offset == lineStart);
}

// Opens the viewed file and finds where its first shown line starts, the
// place inside that line dropped when the file changed; -1 when the file
// cannot be opened.
off_t openFirstShownLine(Viewer &v, const ViewPane &pane, FdHandle &file, struct stat &seen) {
    file = openRegularForRead(pane.path, &seen);
    if (file.fd < 0)
        return -1;
    const off_t lineStart = findViewLine(file.fd, v.viewPlace, v.viewLine, viewFrame(pane), &seen);
    if (isInsideLongLine(v) && !isRowPlaceKept(v, file.fd, seen, lineStart))
        leaveLongLine(v);
    return lineStart;
}

// The bytes of the line from at on, up to its newline, that the frame can
// show: at most the line buffer's worth.
size_t readRowBytes(int fd, off_t at, char *buffer) {
    const ssize_t got = preadSome(fd, buffer, viewLineBuffer - 1, at);
    if (got <= 0)
        return 0;
    const size_t n = static_cast<size_t>(got);
    const void *nl = std::memchr(buffer, '\n', n);
    return nl != nullptr
               ? shownLength(buffer,
                             static_cast<size_t>(static_cast<const char *>(nl) - buffer) + 1)
               : shownLength(buffer, n);
}

// Rows the n bytes that readRowBytes gave (from a row at cell cell) take to
// the line's end, counted up to limit.
int rowsIn(const char *buffer, size_t n, long cell, int width, int limit) {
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

// Where one row of a line starts: its byte offset and its first cell.
struct RowStart {
    off_t at = 0;
    long cell = 0;
};

using RowsAbove = std::vector<std::pair<off_t, long>>;

// The view goes inside its first line, which starts at lineStart: row
// shows first, the rows above it kept for Up.
void enterLongLine(Viewer &v, const ViewPane &pane, int fd, const struct stat &seen,
                   off_t lineStart, RowStart row, RowsAbove above) {
    keepViewLine(fd, v.viewRowPlace, v.viewLine, lineStart, ViewFrame{}, &seen);
    v.viewRowLine = v.viewLine;
    v.viewRowAt = row.at;
    v.viewRowCell = row.cell;
    v.viewRowWidth = textWidth(pane);
    v.viewRowsAbove = std::move(above);
}

// Bytes left in a read of the line below which its next row is measured
// from a fresh read: more than any row of text takes.
constexpr size_t rowMargin = 1 << 16;

// Lays the line from lineStart out in rows of width cells, reading it in
// blocks, up to the row that holds the byte target (or the line's last
// row); keeps the up to `keep` rows just above that row in above, nearest
// last (fewer only when fewer lie above). Its cost grows with the bytes
// before target: taken once for a jump, never for a step.
RowStart rowHolding(int fd, off_t lineStart, off_t target, int width, size_t keep,
                    RowsAbove &above) {
    static char buffer[viewLineBuffer];
    above.clear();
    RowStart row{lineStart, 0};
    for (;;) {
        const size_t n = readRowBytes(fd, row.at, buffer);
        const bool endsHere = n < static_cast<size_t>(viewLineBuffer - 1);
        size_t used = 0;
        for (;;) {
            long next = 0;
            const size_t taken = rowBytes(buffer + used, n - used, row.cell, width, &next);
            const off_t rowEnd = row.at + static_cast<off_t>(used + taken);
            if (taken == 0 || (endsHere && used + taken >= n) || rowEnd > target)
                return RowStart{row.at + static_cast<off_t>(used), row.cell};
            above.emplace_back(row.at + static_cast<off_t>(used), row.cell);
            if (above.size() > keep)
                above.erase(above.begin());
            used += taken;
            row.cell = next;
            if (!endsHere && n - used < rowMargin)
                break;
        }
        row.at += static_cast<off_t>(used);
    }
}

// After a new width: the row that holds the first shown byte is laid out
// again from the line's start, a frame of rows above it kept for Up.
void relayOutRows(Viewer &v, const ViewPane &pane, int fd, off_t lineStart) {
    if (v.viewRowWidth == textWidth(pane))
        return;
    const RowStart row = rowHolding(fd, lineStart, v.viewRowAt, textWidth(pane),
                                    static_cast<size_t>(textRows(pane)), v.viewRowsAbove);
    v.viewRowAt = row.at;
    v.viewRowCell = row.cell;
    v.viewRowWidth = textWidth(pane);
    if (row.at == lineStart)
        leaveLongLine(v);
}

// Down (steps 1) and Page Down (a frame of rows) while the first shown
// line is taller than the frame: the view moves a row at a time within it
// until its last row shows. False when no row step was possible.
bool stepRowsDown(Viewer &v, const ViewPane &pane, int steps) {
    // Only a first line that the last screen did not show whole can be
    // walked by rows: any other Down costs no read here.
    if (!isInsideLongLine(v) && !(v.viewWhole == 0 && v.viewBelow))
        return false;
    struct stat seen {};
    FdHandle file;
    const off_t lineStart = openFirstShownLine(v, pane, file, seen);
    if (lineStart < 0)
        return false;
    if (!isInsideLongLine(v))
        enterLongLine(v, pane, file.fd, seen, lineStart, RowStart{lineStart, 0}, RowsAbove{});
    relayOutRows(v, pane, file.fd, lineStart);
    static char buffer[viewLineBuffer];
    int taken = 0;
    for (; taken < steps; ++taken) {
        const size_t n = readRowBytes(file.fd, v.viewRowAt, buffer);
        if (rowsIn(buffer, n, v.viewRowCell, textWidth(pane), textRows(pane)) <= textRows(pane))
            break;
        long next = 0;
        const size_t row = rowBytes(buffer, n, v.viewRowCell, textWidth(pane), &next);
        if (row == 0 || row >= n)
            break;
        v.viewRowsAbove.emplace_back(v.viewRowAt, v.viewRowCell);
        v.viewRowAt += static_cast<off_t>(row);
        v.viewRowCell = next;
        v.viewRowLine = v.viewLine;
    }
    if (v.viewRowAt == lineStart)
        leaveLongLine(v);
    return taken > 0;
}

// Up (1) and Page Up (a frame of rows) inside a long line: back the rows
// Down passed. False when the view stands at no row inside a line.
bool stepRowsUp(Viewer &v, const ViewPane &pane, int steps) {
    if (!isInsideLongLine(v))
        return false;
    struct stat seen {};
    FdHandle file;
    const off_t lineStart = openFirstShownLine(v, pane, file, seen);
    if (lineStart < 0)
        return false;
    if (!isInsideLongLine(v))
        return false;
    relayOutRows(v, pane, file.fd, lineStart);
    for (int i = 0; i < steps && v.viewRowAt > lineStart; ++i) {
        if (v.viewRowsAbove.empty()) {
            // The rows kept above ran out (after a jump or a new width):
            // another frame of them, laid out from the line's start.
            rowHolding(file.fd, lineStart, v.viewRowAt, textWidth(pane),
                       static_cast<size_t>(textRows(pane)), v.viewRowsAbove);
            if (v.viewRowsAbove.empty())
                break;
        }
        v.viewRowAt = v.viewRowsAbove.back().first;
        v.viewRowCell = v.viewRowsAbove.back().second;
        v.viewRowsAbove.pop_back();
    }
    if (v.viewRowAt == lineStart)
        leaveLongLine(v);
    return true;
}

// While End's count has not given the last page its number, the view's
// line numbers stand this far up: the kept place ties them to the offset,
// so every key works as from a known number, and row 3 says "Line ?".
constexpr ViewLine unknownLine = ViewLine{1} << 60;

bool isLineUnknown(ViewLine line) {
    return line > unknownLine / 2;
}

// The matches of the viewer's last search in the shown bytes of a line,
// overlapping ones joined; none before a search in this file.
const std::vector<MarkRange> &findMarks(const Viewer &v, const char *line, size_t shown) {
    static std::vector<MarkRange> marks;
    marks.clear();
    if (!v.viewMarked)
        return marks;
    const SearchPattern p = makeSearchPattern(lastPattern());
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

// ---- End and the search ----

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

// The first line of the last page: lines back from the end while they fill
// the frame's text rows (a line taller than them shows from its start).
off_t lastPageTop(const ViewPane &pane, int fd, off_t end) {
    const int rows = pane.height - 1;
    off_t top = end;
    int used = 0;
    while (top > 0) {
        const off_t start = lineStartBack(fd, top, 1);
        used += rowsOfLine(pane, fd, start, top, rows);
        if (used > rows && top != end)
            break;
        top = start;
        if (used >= rows)
            break;
    }
    return top;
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

// The last page from top, numbered line: when its line, the file's last, is
// taller than the frame, the view goes inside it so that its last row ends
// the frame, a frame of the rows above kept for Up. The layout reads the
// line from its start, as a jump to a search's match does.
void showLastPage(Viewer &v, const ViewPane &pane, int fd, const struct stat &seen, ViewLine line,
                  off_t top, off_t end) {
    leaveLongLine(v);
    numberFirstLine(v, pane, fd, seen, line, top);
    const int rows = textRows(pane);
    if (rowsOfLine(pane, fd, top, end, rows) <= rows)
        return;
    const size_t frameRows = static_cast<size_t>(rows);
    RowsAbove above;
    rowHolding(fd, top, untilTheEnd, textWidth(pane), 2 * frameRows - 1, above);
    // Rows that join no cells (a line of combining marks) may yet fit.
    if (above.size() < frameRows)
        return;
    const auto first = above.end() - static_cast<std::ptrdiff_t>(frameRows - 1);
    const RowStart row{first->first, first->second};
    above.erase(first, above.end());
    enterLongLine(v, pane, fd, seen, top, row, std::move(above));
}

// How a long read ended that was stopped.
FindEnd stoppedEnd(const LongRead &r) {
    return r.quit ? FindEnd::quit : FindEnd::stopped;
}

// End and G: the last page at once, its line number counted in spans;
// found unless the count was stopped.
FindEnd goToViewEnd(Viewer &v, const ViewPane &pane) {
    struct stat seen {};
    const FdHandle file = openRegularForRead(pane.path, &seen);
    if (file.fd < 0)
        return FindEnd::found;
    if (v.viewPlace.endLine > 0 && isViewPlaceKept(file.fd, v.viewPlace, seen, viewFrame(pane))) {
        // Counted before, and the file is the one counted: no count again.
        showLastPage(v, pane, file.fd, seen, v.viewPlace.endLine, v.viewPlace.endTop, seen.st_size);
        return FindEnd::found;
    }
    LongRead r = startLongRead();
    off_t end = seen.st_size;
    const bool readToEnd = isReadToItsEnd(file.fd, seen);
    if (readToEnd && countNewlinesShown(pane, r, file.fd, 0, untilTheEnd, 0, &end) < 0)
        return stoppedEnd(r);
    const off_t top = lastPageTop(pane, file.fd, end);
    if (!readToEnd) {
        // The page at once, its number after the count (kept unknown when stopped).
        showLastPage(v, pane, file.fd, seen, unknownLine, top, end);
        drawViewer(v, pane);
        wnoutrefresh(stdscr);
        wnoutrefresh(pane.win);
        doupdate();
    }
    off_t reached = 0;
    const long long before = countNewlinesShown(pane, r, file.fd, 0, top, top, &reached);
    if (before < 0)
        return stoppedEnd(r);
    if (isLineUnknown(before + 1))
        return FindEnd::found;
    if (readToEnd)
        showLastPage(v, pane, file.fd, seen, before + 1, top, end);
    else
        numberFirstLine(v, pane, file.fd, seen, before + 1, top);
    if (v.viewPlace.known) {
        v.viewPlace.endLine = v.viewLine;
        v.viewPlace.endTop = top;
    }
    return FindEnd::found;
}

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

// The last match wholly before before, likewise.
off_t searchBackward(const ViewPane &pane, LongRead &r, int fd, const SearchPattern &p,
                     off_t before) {
    for (off_t from = before; from > 0;) {
        if (!goOnReading(pane, r, "Searching...", before - from, before))
            return -1;
        const off_t stop = std::max<off_t>(from - longReadSpan, 0);
        const off_t at = findLastInFile(fd, p, stop, from, before);
        if (at >= 0)
            return at;
        from = stop;
    }
    return -1;
}

// Where the row after the first shown one starts, inside a long line.
off_t rowAfterFirstShown(const Viewer &v, const ViewPane &pane, int fd) {
    static char buffer[viewLineBuffer];
    const size_t n = readRowBytes(fd, v.viewRowAt, buffer);
    long next = 0;
    return v.viewRowAt + static_cast<off_t>(std::max<size_t>(
                             rowBytes(buffer, n, v.viewRowCell, textWidth(pane), &next), 1));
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

FindEnd findInViewer(Viewer &v, const ViewPane &pane, bool forward) {
    if (lastPattern().empty())
        return FindEnd::noPattern;
    struct stat seen {};
    FdHandle file;
    const off_t top = openFirstShownLine(v, pane, file, seen);
    if (top < 0)
        return FindEnd::notFound;
    const SearchPattern p = makeSearchPattern(lastPattern());
    const off_t size = v.viewPlace.readToEnd ? 0 : seen.st_size;
    LongRead r = startLongRead();
    v.viewMarked = true;
    off_t found = -1;
    off_t knownAt = top;
    ViewLine knownLine = v.viewLine;
    if (isInsideLongLine(v)) {
        // Within the line, from the row after the first shown (forward) or
        // before that row (back).
        relayOutRows(v, pane, file.fd, top);
        found = forward
                    ? searchForward(pane, r, file.fd, p, rowAfterFirstShown(v, pane, file.fd), size)
                    : searchBackward(pane, r, file.fd, p, v.viewRowAt);
    } else if (forward) {
        knownAt = findViewLine(file.fd, v.viewPlace, v.viewLine + 1, viewFrame(pane), &seen);
        knownLine = v.viewLine + 1;
        if (knownAt > top)
            found = searchForward(pane, r, file.fd, p, knownAt, size);
    } else {
        found = searchBackward(pane, r, file.fd, p, top);
    }
    if (r.stopped)
        return stoppedEnd(r);
    if (found < 0)
        return FindEnd::notFound;
    if (!showMatchLine(v, pane, r, file.fd, seen, found, knownAt, knownLine))
        return r.stopped ? stoppedEnd(r) : FindEnd::notFound;
    return FindEnd::found;
}

} // namespace

void drawViewer(Viewer &v, const ViewPane &pane) {
    // Erased, not cleared: a clear would repaint the whole terminal.
    werase(pane.win);
    if (isLineUnknown(v.viewLine))
        mvwprintw(stdscr, 3, 0, "Line ?");
    else
        mvwprintw(stdscr, 3, 0, "Line %lld", static_cast<long long>(v.viewLine));
    v.viewWhole = 0;
    v.viewWrapped = false;
    v.viewBelow = false;
    struct stat seen {};
    FdHandle file;
    if (const off_t lineStart = openFirstShownLine(v, pane, file, seen); lineStart >= 0) {
        LineReader reader;
        reader.fd = file.fd;
        reader.at = lineStart;
        long startCell = 0;
        if (isInsideLongLine(v)) {
            relayOutRows(v, pane, file.fd, reader.at);
            reader.at = v.viewRowAt;
            startCell = v.viewRowCell;
        }
        const int lastRow = pane.height - 1;
        // Lines below the window would draw nothing, so reading stops there.
        for (int row = 1; row <= lastRow; ++row) {
            const std::string_view line = readLine(reader);
            if (line.empty())
                break;
            const size_t shown = shownLength(line.data(), line.size());
            const std::vector<MarkRange> &marks = findMarks(v, line.data(), shown);
            const int rows =
                drawWrappedMarked(pane.win, row, lastRow, 1, pane.width - 2, line.data(), shown,
                                  marks.data(), marks.size(), startCell);
            startCell = 0;
            v.viewWrapped = v.viewWrapped || rows > 1;
            row += rows - 1;
            if (row <= lastRow)
                ++v.viewWhole;
            else
                v.viewBelow = true;
            if (reader.cut) {
                // The rest of a line longer than the buffer lies below the frame.
                v.viewBelow = true;
                break;
            }
        }
        v.viewBelow = v.viewBelow || isMoreToRead(reader);
    }
    v.fileShown = true;
}

void viewerKey(Viewer &v, const ViewPane &pane, int key) {
    switch (key) {
    case keyUp:
        if (stepRowsUp(v, pane, 1))
            return;
        v.viewLine = v.viewLine > 1 ? v.viewLine - 1 : 1;
        break;
    case keyDown:
        if (stepRowsDown(v, pane, 1))
            return;
        if (!canScrollBy(v, pane, newlinesWanted(v, pane, 1)))
            return;
        ++v.viewLine;
        break;
    case keyPageDown: {
        if (stepRowsDown(v, pane, textRows(pane)))
            return;
        const ViewLine step = pageDownStep(v, pane);
        if (!canScrollBy(v, pane, newlinesWanted(v, pane, step)))
            return;
        v.viewLine += step;
        break;
    }
    case keyPageUp:
        if (stepRowsUp(v, pane, textRows(pane)))
            return;
        v.viewLine = std::max<ViewLine>(1, v.viewLine - (pane.height + 5));
        break;
    default: return;
    }
    leaveLongLine(v); // a new first line shows from its start
}

FindEnd viewerReachKey(Viewer &v, const ViewPane &pane, int key) {
    if (!v.fileShown)
        return FindEnd::found;
    switch (key) {
    case keyHome:
    case 'g':
        leaveLongLine(v);
        v.viewLine = 1;
        break;
    case keyEnd:
    case 'G': return goToViewEnd(v, pane);
    case 'n': return findInViewer(v, pane, true);
    case 'N': return findInViewer(v, pane, false);
    default: break;
    }
    return FindEnd::found;
}

FindEnd viewerFind(Viewer &v, const ViewPane &pane, bool forward) {
    return findInViewer(v, pane, forward);
}

void leaveViewer(Viewer &v) {
    v.viewMarked = false;
    leaveLongLine(v);
}
