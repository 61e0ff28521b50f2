// The viewer: a file's lines drawn in the browser's frame from the line
// shown first, and the keys that move through them and reach far: Home,
// End and the search.
#pragma once

#include <curses.h>
#include <sys/types.h>

#include <string>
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
    ViewPlace viewRowPlace;  // the file and line start those rows lie in, to check them by
    bool viewMarked = false; // the pattern's matches are drawn reversed until it is left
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
// for the step of the next Page Down; row 3 says "Line N", or "Line ?"
// while End's count was stopped. Drawn, not yet staged for the terminal.
void drawViewer(Viewer &v, const ViewPane &pane);

// The viewer's keys: Up one line back (never above line 1), Down one line
// and Page Down a page or less on, each only while enough text follows the
// first shown line, Page Up frameHeight + 5 lines back; inside a line
// taller than the frame each moves by its rows first. Other keys do nothing.
void viewerKey(Viewer &v, const ViewPane &pane, int key);

// Home and g (line 1), End and G (the last page at once, its number
// counted after, once per unchanged file), n and N (the last pattern again,
// forward or back).
FindEnd viewerReachKey(Viewer &v, const ViewPane &pane, int key);

// The search for the pattern from the first shown line, forward or back, with
// no wrap; long ones show their progress on row 3 and stop at Esc.
FindEnd viewerFind(Viewer &v, const ViewPane &pane, bool forward);

// The viewer is left: its marks and its place inside a line go.
void leaveViewer(Viewer &v);
