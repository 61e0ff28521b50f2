// The viewer's drawing of the file shown in the frame.
#pragma once

#include "viewer/viewstate.h"

// Draws the file's lines from viewLine, each wrapped onto as many rows as it
// takes (from the row the view stands on inside a line taller than the
// frame), the last search's matches reversed, and notes what did not fit
// for the step of the next Page Down; row 3 says "Line N", "Line ?" while
// the first line's number is not counted, or "Following (any key stops)".
// A file that cannot be opened draws nothing and says why on the notice
// row. Drawn, not yet staged for the terminal.
void drawViewer(Viewer &v, const ViewPane &pane);
