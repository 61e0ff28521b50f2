// Everything the viewer reads of a file: where each of its lines starts,
// found from a kept place, the look-ahead that tells whether a key may
// scroll, and the block reader that hands the shown lines out in pieces.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string_view>

// The viewer draws a line from a buffer of this many bytes with its
// terminator: more than a frame's cells, so a longer line's rest lies below
// the frame. A line ends only at a newline (or the file's end), however
// long: its number counts it once.
constexpr int viewLineBuffer = 142857;

// A viewer line number, from 1, or a count of such lines: a file may hold
// more of them than an int counts.
using ViewLine = int64_t;

// A line start that a look-ahead passed: where a key may take the view next.
struct ViewMark {
    ViewLine line = 0; // line number, from 1; 0 for none
    off_t offset = 0;  // its first byte, just after a newline
};

// What the viewer keeps of a file between keys: where one line starts and
// the look-ahead's answer at one line. Both hold only while the file is the
// one seen then (device, inode, size, modification and change times), the
// frame has the same size, and the byte before the kept offset is the one
// seen then (a newline). Nothing is kept of a file read to its end.
struct ViewPlace {
    bool known = false;     // false: nothing kept; work from the file's start
    bool readToEnd = false; // the file's size says nothing (isReadToItsEnd): nothing holds
    dev_t device = 0;       // the file as it was seen
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};
    int frameRows = 0; // the frame's size then
    int frameCols = 0;
    ViewLine line = 1;        // line number, from 1, that starts at offset
    off_t offset = 0;         // byte offset of that line's first byte
    char before = '\n';       // the byte before offset, when offset > 0
    bool aheadKnown = false;  // the look-ahead below was answered
    ViewLine aheadLine = 0;   // the line it was asked from
    ViewLine aheadNeeded = 0; // the newlines it wanted
    bool aheadFound = false;  // its answer
    ViewMark next;            // the line after aheadLine, when the look-ahead passed its start
    ViewMark page;            // the line aheadNeeded lines on, likewise
    ViewLine endLine = 0;     // the first line of the last page, once End counted it; 0 for none
};

// The frame the viewer draws in, rows and columns.
struct ViewFrame {
    int rows = 0;
    int cols = 0;
};

// Byte offset in the open regular file fd at which viewer line `line`
// (from 1; below 1 counts as 1) starts. The file's end when it has fewer
// lines; a failed read counts as the end there. Starts from place when it
// still holds for the file and the frame, else from the file's start, and
// keeps the line in place when it was reached; place.readToEnd then says
// whether fd isReadToItsEnd. seen, when given, is what fstat of fd has just
// shown, which spares another.
off_t findViewLine(int fd, ViewPlace &place, ViewLine line, ViewFrame frame,
                   const struct stat *seen = nullptr);

// Keeps in place that viewer line `line` of fd starts at offset, as a walk
// that reached it would (after a jump found by other means: the end, a
// search). seen as for findViewLine.
void keepViewLine(int fd, ViewPlace &place, ViewLine line, off_t offset, ViewFrame frame,
                  const struct stat *seen = nullptr);

// True while place still holds for fd as seen shows it and for the frame:
// what a key may work from.
bool isViewPlaceKept(int fd, const ViewPlace &place, const struct stat &seen, ViewFrame frame);

// True when at least `needed` newline bytes follow the start of viewer line
// `line` of fd; for needed of 0 or less, when any byte follows. False when
// the file ends first or a read fails. Reads no further than the answer
// needs, skips holes (they hold no newline), and keeps the answer in place.
// seen as for findViewLine.
bool hasNewlinesAhead(int fd, ViewPlace &place, ViewLine line, ViewLine needed, ViewFrame frame,
                      const struct stat *seen = nullptr);

// The file's bytes from an offset in blocks, handed out a line at a time as
// fgets would: through the newline, or as much as the line buffer holds.
struct LineReader {
    int fd = -1;
    off_t at = 0;    // file offset of the block's first byte
    size_t used = 0; // bytes of the block handed out
    size_t held = 0; // bytes of the block read
    bool ended = false;
    bool cut = false; // the last line handed out was cut at the line buffer
};

// True while bytes remain, reading the next block when the last is used up;
// a failed read (an EINTR too, past the retry rule) ends the file there.
bool isMoreToRead(LineReader &r);

// The next line as the viewer shows it: through its newline, or its first
// viewLineBuffer - 1 bytes when longer (cut is set then: the next call goes
// on inside it). It lies in this unit's one line buffer, zero-terminated,
// until the next call; empty at the file's end.
std::string_view readLine(LineReader &r);
