// The viewer's long reads, which take a key between their spans: End's
// last page and count, the search, the way to a line.
#pragma once

#include "viewer/viewer.h"

// End and G: the last page at once, its line number counted in spans;
// found unless the count was stopped.
FindEnd goToViewEnd(Viewer &v, const ViewPane &pane);

// The search for the pattern forward or back; see viewerFind.
FindEnd findInViewer(Viewer &v, const ViewPane &pane, bool forward, bool again);
