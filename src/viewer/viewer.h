// The viewer: a file's lines drawn in the browser's frame from the line
// shown first, and the keys that move through them and reach far: Home,
// End, the search, the way to a line and follow mode.
#pragma once

#include <curses.h>
#include <sys/types.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "viewer/viewfile.h"

// How a find in the listing or the viewer ended.
enum class FindEnd {
    found,     // the highlight or the view shows the match, or the key was no find
    notFound,  // no match (in that direction): nothing moved
    stopped,   // Esc or Ctrl-C stopped a long search or count: nothing moved
    quit,      // q stopped it: nothing moved, and the program is to end
    noPattern, // nothing was looked for yet
};

// Follow mode: the file as last shown while following it.
struct ViewFollow {
    bool on = false;  // F: the view follows the file's end as it grows
    dev_t device = 0; // the file then
    ino_t inode = 0;
    off_t size = 0;
    off_t top = 0; // where the first shown line started then
};

// The viewer's state: where it stands in the file shown, kept between keys.
struct Viewer {
    ViewLine viewLine = 1;    // first file line shown, from 1
    int viewWhole = 0;        // file lines last shown whole
    bool viewWrapped = false; // a line shown took more than one row
    bool viewBelow = false;   // text lay below the last row
    ViewPlace viewPlace;      // where the file was last read
    bool fileShown = false;   // drawn for the file the browser handles
    // The place inside a line taller than the frame.
    ViewLine viewRowLine = 0; // the line whose rows the next fields hold; 0 for none
    off_t viewRowAt = 0;      // first byte of the first shown row within that line
    long viewRowCell = 0;     // that byte's cell from the line's first
    int viewRowWidth = 0;     // the frame's width those rows were laid out for
    std::vector<std::pair<off_t, long>> viewRowsAbove; // rows above it, nearest last, for Up
    ViewPlace viewRowPlace;   // the file and line start those rows lie in, to check them by
    bool viewMarked = false;  // the pattern's matches are drawn reversed until it is left
    off_t viewMatchAt = -1;   // the match last found, for n and N; -1 once the view moved
    ViewPlace viewMatchPlace; // the file that match was found in, to check it by
    ViewFollow follow;        // F's follow mode
};

// What the viewer draws in and shows, lent by the browser for one call.
struct ViewPane {
    WINDOW *win;      // the frame: every row but its border is the viewer's
    int height;       // its rows
    int width;        // its columns
    const char *path; // the file shown
};

// Draws the file's lines from viewLine, each wrapped onto as many rows as it
// takes (from the row the view stands on inside a line taller than the
// frame), the last search's matches reversed, and notes what did not fit
// for the step of the next Page Down; row 3 says "Line N", "Line ?" while
// the first line's number is not counted, or "Following (any key stops)".
// A file that cannot be opened draws nothing and says why on the notice
// row. Drawn, not yet staged for the terminal.
void drawViewer(Viewer &v, const ViewPane &pane);

// The viewer's keys: Up one line back (never above line 1), Down one line
// and Page Down a page or less on, each only while enough text follows the
// first shown line, Page Up frameHeight + 5 lines back; inside a line
// taller than the frame each moves by its rows first. Other keys do nothing.
void viewerKey(Viewer &v, const ViewPane &pane, int key);

// Home and g (line 1), End and G (the last page at once, its number
// counted after, once per unchanged file), n and N (the last pattern again,
// forward or back), F (End, then follow mode; refused, with a notice, for a
// file whose size says nothing).
FindEnd viewerReachKey(Viewer &v, const ViewPane &pane, int key);

// The search for the pattern, with no wrap: forward from the first byte
// shown (the start of the first shown row) or back from just before it;
// again (n, N, an empty field) goes on from just after, or back from just
// before, the match last found while the view stands where that find put
// it. Long ones show their progress on row 3 and stop at Esc.
FindEnd viewerFind(Viewer &v, const ViewPane &pane, bool forward, bool again);

// Ctrl-L's "Go to line:" answer: a number shows that line first (a number
// past the last line, the last page), counted from the nearest known line
// with progress on row 3 and Esc to stop; "N%" shows first the line that
// holds the byte at that fraction of the file, found by reading back from
// there, "Line ?" on row 3 until its number is counted (refused, with a
// notice, for a file whose size says nothing). Anything else is refused
// with a notice.
FindEnd viewerGoTo(Viewer &v, const ViewPane &pane, std::string_view asked);

// The key wait of follow mode, in place of the browser's: shows each change
// of the file as it comes (new lines as the last page, row 3 reading
// "Following (any key stops)"; a file truncated or replaced from its first
// line, with a notice) until a key comes, which it returns. Any key but a
// new size ends follow mode.
int followUntilKey(Viewer &v, const ViewPane &pane);

// The viewer is left: its marks, its place inside a line and follow mode go.
void leaveViewer(Viewer &v);
