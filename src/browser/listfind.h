// The listing's far keys: Home and End, and the find of an entry by its
// name, each keeping the listing's state as moving there by hand would.
#pragma once

#include "browser/state.h"

// Home: the first entry, highlighted at the top.
void goToFirstEntry(Browser &b);
// End: the last entry, highlighted on the frame's last row; one read.
void goToLastEntry(Browser &b);
// The next (forward) or previous entry after the highlighted one whose name
// holds the last pattern (smart case), around the directory once; one read. Found,
// it is highlighted where it shows.
FindEnd findInListing(Browser &b, bool forward);
