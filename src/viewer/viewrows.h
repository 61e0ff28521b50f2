// The viewer's rows: the frame's text area, the bytes of a line the frame
// shows, the place inside a line that takes more rows than are left, and
// the line numbers that stand for "Line ?". Shared by the viewer's draw and
// keys and by its long reads.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <utility>
#include <vector>

#include "files/fdhandle.h"
#include "viewer/viewfile.h"
#include "viewer/viewstate.h"

// While a count has not given the first shown line its number, the view's
// line numbers stand this far up: the kept place ties them to the offset,
// so every key works as from a known number, and row 3 says "Line ?".
constexpr ViewLine unknownLine = ViewLine{1} << 60;

// True for a line number that stands above unknownLine's half: not yet counted.
bool isLineUnknown(ViewLine line);

// The viewer's frame as its reading sees it: the kept place holds for one size.
ViewFrame viewFrame(const ViewPane &pane);
// The frame's text rows (all but the border's last) and text columns.
int textRows(const ViewPane &pane);
int textWidth(const ViewPane &pane);

// Bytes of the line that are shown: up to a zero byte, less the newline and
// a return just before it.
size_t shownLength(const char *line, size_t len);

// The bytes of the line from at on, up to its newline, that the frame can
// show: at most the line buffer's worth, read into buffer (viewLineBuffer bytes).
size_t readRowBytes(int fd, off_t at, char *buffer);

// Where one row of a line starts: its byte offset and its first cell.
struct RowStart {
    off_t at = 0;
    long cell = 0;
};

// Row starts above the first shown row, nearest last, kept for Up.
using RowsAbove = std::vector<std::pair<off_t, long>>;

// True while the view stands on a row inside its first line.
bool isInsideLongLine(const Viewer &v);
// The view leaves the rows inside its first line: that line shows from its start.
void leaveLongLine(Viewer &v);
// The view goes inside its first line, which starts at lineStart: row
// shows first, the rows above it kept for Up.
void enterLongLine(Viewer &v, const ViewPane &pane, int fd, const struct stat &seen,
                   off_t lineStart, RowStart row, RowsAbove above);

// Opens the viewed file and finds where its first shown line starts, the
// place inside that line dropped when the file changed; -1 when the file
// cannot be opened (errno says why).
off_t openFirstShownLine(Viewer &v, const ViewPane &pane, int &fd, struct stat &seen);
// The viewed file, kept open in v between keys: opened again only when a
// stat of the path no longer shows the kept descriptor's file (another now
// has the name). seen gets its fstat; -1 (errno set) when it cannot be
// opened. Right after the look-ahead of a key, the draw of that key takes
// the look-ahead's look as it is.
int openViewedFile(Viewer &v, const char *path, struct stat &seen);

// Lays the line from lineStart out in rows of width cells up to the row
// that holds the byte target (or the line's last row), which it returns;
// keeps the up to `keep` rows just above that row in above, nearest last.
RowStart rowHolding(int fd, off_t lineStart, off_t target, int width, size_t keep,
                    RowsAbove &above);

// After a new width: the row that holds the first shown byte is laid out
// again from the line's start, a frame of rows above it kept for Up.
void relayOutRows(Viewer &v, const ViewPane &pane, int fd, off_t lineStart);

// Down (steps 1) and Page Down (a frame of rows) while the first shown line
// takes more rows than the frame has: the view moves a row at a time within
// it until its last row shows. False when no row step was possible.
bool stepRowsDown(Viewer &v, const ViewPane &pane, int steps);
// Up (1) and Page Up (a frame of rows) inside a line: back the rows passed.
// False when the view stands at no row inside a line.
bool stepRowsUp(Viewer &v, const ViewPane &pane, int steps);
