// The viewer: a file's lines drawn in the browser's frame from the line
// shown first, and the keys that move through them and reach far: Home,
// End and the search.
#pragma once

#include "browserstate.h"

// Draws the file's lines from viewLine, each wrapped onto as many rows as it
// takes (from the row the view stands on inside a line taller than the
// frame), the last search's matches reversed, and notes what did not fit
// for the step of the next Page Down; row 3 says "Line N", or "Line ?"
// while End's count was stopped. Drawn, not yet staged for the terminal.
void drawViewer(Browser &b);

// The viewer's keys: Up one line back (never above line 1), Down one line
// and Page Down a page or less on, each only while enough text follows the
// first shown line, Page Up frameHeight + 5 lines back; inside a line
// taller than the frame each moves by its rows first. Other keys do nothing.
void viewerKey(Browser &b, int key);

// Home and g (line 1), End and G (the last page at once, its number
// counted after, once per unchanged file), n and N (the last pattern again,
// forward or back).
FindEnd viewerReachKey(Browser &b, int key);

// The search for findText from the first shown line, forward or back, with
// no wrap; long ones show their progress on row 3 and stop at Esc.
FindEnd viewerFind(Browser &b, bool forward);

// The viewer is left: its marks and its place inside a line go.
void leaveViewer(Browser &b);
