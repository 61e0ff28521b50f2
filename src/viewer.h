// The viewer: a file's lines drawn in the browser's frame from the line
// shown first, and the keys that move through them.
#pragma once

#include "browserstate.h"

// Draws the file's lines from viewLine, each wrapped onto as many rows as it
// takes, and notes what did not fit for the step of the next Page Down; row
// 3 says "Line N". Drawn, not yet staged for the terminal.
void drawViewer(Browser &b);

// The viewer's keys: Up one line back (never above line 1), Down one line
// and Page Down a page or less on, each only while enough text follows the
// first shown line, Page Up frameHeight + 5 lines back. Other keys do nothing.
void viewerKey(Browser &b, int key);
