// The viewer's rows: the bytes of a line the frame shows and the place
// inside a line that takes more rows than the frame has left, walked a row
// at a time and laid out again at a new width.

#include "viewer/viewrows.h"

#include <curses.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <utility>

#include "files/fdhandle.h"
#include "terminal/display.h"
#include "viewer/viewfile.h"

namespace {

// The rows inside a line hold while the file is the one seen when the view
// went into it and the line still starts where it did; a file read to its
// end (as the view's place, just found, says) is read again at every key
// anyway.
bool isRowPlaceKept(const Viewer &v, int fd, const struct stat &seen, off_t lineStart) {
    return v.viewPlace.readToEnd || (isViewPlaceKept(fd, v.viewRowPlace, seen, ViewFrame{}) &&
                                     v.viewRowPlace.offset == lineStart);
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

// Bytes left in a read of the line below which its next row is measured
// from a fresh read: more than any row of text takes.
constexpr size_t rowMargin = 1 << 16;

} // namespace

// The viewer's frame as its reading sees it: the kept place holds for one size.
ViewFrame viewFrame(const ViewPane &pane) {
    return ViewFrame{pane.height, pane.width};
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

bool isLineUnknown(ViewLine line) {
    return line > unknownLine / 2;
}
