// The viewer's long reads, which take a key between their spans: what they
// share (the spans, the progress and the stop keys, the last page and the
// row of a far place, a file changed under them), and the keys they serve:
// End, the search, the way to a line.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <ctime>
#include <limits>
#include <string_view>

#include "terminal/clock.h"
#include "viewer/viewfile.h"
#include "viewer/viewstate.h"

// Bytes read between looks at the keys and the progress row: a span
// begins at the least and is fitted to how long the last one took, so that
// the keys are looked at in time however slow the file system; from the
// page cache it soon reaches the most, a few milliseconds' worth.
constexpr off_t leastReadSpan = 64 << 10;
constexpr off_t mostReadSpan = 16 << 20;
// The end taken for a file whose size says nothing: reads find its end.
constexpr off_t untilTheEnd = std::numeric_limits<off_t>::max() / 2;
// A file changed under a long read is read again as it now is, this many
// times at most: one that never stops changing is shown as last read.
constexpr int changedReadTries = 3;

// A count or search through the file: when it began, the span it reads
// next, and what the keys typed meanwhile said.
struct LongRead {
    timespec started{};
    timespec spanBegan{}; // when the span last handed out began
    timespec lastLook{};  // when the keys were last looked at
    FittedSteps spans{leastReadSpan, leastReadSpan, mostReadSpan}; // the next span's bytes
    off_t lastDone = -1;  // the progress when the last span began, -1 before one
    bool stopped = false; // Esc, Ctrl-C or q: the view stays where it was
    bool quit = false;    // it was q: the program is to end
    bool held = false;    // another key waits, to be read after
};

// A long read that begins now.
LongRead startLongRead();
// Between spans, before each: fits r.span to how long the span before it
// took, looks at the keys at least every 50 ms, and once the read has taken
// 0.2 s shows its progress on row 3 ("Searching... 42%"). False once
// stopped. Each span that follows is to read at most r.span bytes.
bool goOnReading(const ViewPane &pane, LongRead &r, const char *what, off_t done, off_t total);
// Newlines from from up to stop, in spans, with progress; -1 when stopped.
// *reached gets where the count ended (the real end of a file whose size
// says nothing).
long long countNewlinesShown(const ViewPane &pane, LongRead &r, int fd, off_t from, off_t stop,
                             off_t total, off_t *reached);
// How a long read ended that was stopped: stopped, or quit for q.
FindEnd stoppedEnd(const LongRead &r);
// True when the file's size says nothing of it, so neither a fraction of it
// nor its growth can be had: a file of procfs and its kin, or one whose
// size of 0 is belied by a byte it holds. An empty file is none.
bool isSizeUnknown(int fd, const struct stat &seen);
// True when the file's size or modification time is no longer what seen shows.
bool hasChangedSince(int fd, const struct stat &seen);

// The last page: where its first line starts, and how many of that line's
// rows show, its last ones, when the page holds only its end.
struct LastPage {
    off_t top = 0;   // the first shown line's first byte
    int topRows = 0; // rows of that line that show, from its end; 0 for all
};
// The last page of the file ending at end: lines back from there while they
// fill the frame's text rows; a line that would pass the frame's top shows
// only its last rows, so no row is left blank.
LastPage lastPageTop(const ViewPane &pane, int fd, off_t end);
// Shows the last page, its first line numbered line (unknownLine while its
// number is not counted yet).
void showLastPage(Viewer &v, const ViewPane &pane, int fd, const struct stat &seen, ViewLine line,
                  const LastPage &page);
// The view's first line becomes `line`, starting at top; a view inside that
// line keeps its rows.
void numberFirstLine(Viewer &v, const ViewPane &pane, int fd, const struct stat &seen,
                     ViewLine line, off_t top);
// With the view's first line starting at start: inside a line taller than
// the frame, the row that holds the byte at comes first, unless the line's
// first rows show it.
void showRowOfMatch(Viewer &v, const ViewPane &pane, int fd, const struct stat &seen, off_t start,
                    off_t at);
// Draws the view and sends it to the terminal at once, before a count.
void showViewNow(Viewer &v, const ViewPane &pane);

// End and G: the last page at once, its line number counted in spans;
// found unless the count was stopped.
FindEnd goToViewEnd(Viewer &v, const ViewPane &pane);
// The search for the pattern forward or back; see viewerFind.
FindEnd findInViewer(Viewer &v, const ViewPane &pane, bool forward, bool again);
// Ctrl-L's "Go to line:" answer; see viewerGoTo.
FindEnd goToViewPlace(Viewer &v, const ViewPane &pane, std::string_view asked);
