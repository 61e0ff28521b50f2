// The viewer: a file's lines drawn in the browser's frame from the line
// shown first, and the keys that move through them and reach far: Home,
// End, the search, the way to a line and follow mode.
#pragma once

#include <curses.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "viewer/viewdraw.h"
#include "viewer/viewfollow.h"
#include "viewer/viewstate.h"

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

// The viewer is left: its marks, its place inside a line and follow mode go.
void leaveViewer(Viewer &v);
