// Follow mode: the file's end shown as it grows, the key wait watching it.
#pragma once

#include "viewer/viewstate.h"

// F: End, then follow mode; see viewerReachKey.
FindEnd startFollowing(Viewer &v, const ViewPane &pane);
// The key wait of follow mode, in place of the browser's: shows each change
// of the file as it comes (new lines as the last page, row 3 reading
// "Following (any key stops)"; a file truncated or replaced from its first
// line, with a notice) until a key comes, which it returns. Any key but a
// new size ends follow mode.
int followUntilKey(Viewer &v, const ViewPane &pane);
