// The viewer's keys: Up, Down and the page keys through the lines and the
// rows of a long line, and the keys that reach far; the drawing is
// viewdraw's, the rows inside a long line viewrows', End, the search and
// the way to a line viewreach's.

#include "viewer/viewer.h"

#include <curses.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <string_view>
#include <vector>

#include "files/fdhandle.h"
#include "files/search.h"
#include "terminal/display.h"
#include "terminal/keys.h"
#include "terminal/notice.h"
#include "viewer/viewdraw.h"
#include "viewer/viewfile.h"
#include "viewer/viewfollow.h"
#include "viewer/viewreach.h"
#include "viewer/viewrows.h"

namespace {

// True when at least `needed` newlines (or, for needed <= 0, any byte)
// follow the first line shown.
bool canScrollBy(Viewer &v, const ViewPane &pane, ViewLine needed) {
    struct stat seen {};
    const int fd = openViewedFile(v, pane.path, seen);
    if (fd < 0)
        return false;
    // The draw that follows this key takes this look at the file as it is.
    v.fileSeen = seen;
    v.seenForDraw = true;
    return hasNewlinesAhead(fd, v.viewPlace, v.viewLine, needed, viewFrame(pane), &seen);
}

// Lines Page Down moves: frameHeight - 5, or, after a page where a line
// wrapped, no further than the first line not wholly shown (at least one),
// so that no line passes unseen.
ViewLine pageDownStep(const Viewer &v, const ViewPane &pane) {
    const int page = pane.height - 5;
    return v.viewWrapped ? std::clamp(v.viewWhole, 1, page) : page;
}

// Newlines that must follow the first shown line before a step of `step`
// lines down: a page's worth, or only the step's while wrapped lines have
// pushed text below the frame, which the page's worth could leave unseen.
ViewLine newlinesWanted(const Viewer &v, const ViewPane &pane, ViewLine step) {
    return v.viewWrapped && v.viewBelow ? step : pane.height - 5;
}

// Where the view stands: its first line and the row inside it.
struct ViewStand {
    ViewLine line = 1;
    bool inside = false;
    off_t rowAt = 0;
};

ViewStand standOf(const Viewer &v) {
    return ViewStand{v.viewLine, isInsideLongLine(v), v.viewRowAt};
}

// Once the view has moved, n and N go on from where it now stands, not from
// the match last found; a key that moved nothing keeps that match.
void forgetMatchIfMoved(Viewer &v, const ViewStand &before) {
    const ViewStand now = standOf(v);
    if (now.line != before.line || now.inside != before.inside ||
        (now.inside && now.rowAt != before.rowAt))
        v.viewMatchAt = -1;
}

// Up, Down, Page Down and Page Up, as viewerKey says.
void moveView(Viewer &v, const ViewPane &pane, int key) {
    switch (key) {
    case keyUp:
        if (stepRowsUp(v, pane, 1))
            return;
        v.viewLine = v.viewLine > 1 ? v.viewLine - 1 : 1;
        break;
    case keyDown:
        if (stepRowsDown(v, pane, 1))
            return;
        if (!canScrollBy(v, pane, newlinesWanted(v, pane, 1)))
            return;
        ++v.viewLine;
        break;
    case keyPageDown: {
        if (stepRowsDown(v, pane, textRows(pane)))
            return;
        const ViewLine step = pageDownStep(v, pane);
        if (!canScrollBy(v, pane, newlinesWanted(v, pane, step)))
            return;
        v.viewLine += step;
        break;
    }
    case keyPageUp:
        if (stepRowsUp(v, pane, textRows(pane)))
            return;
        v.viewLine = std::max<ViewLine>(1, v.viewLine - (pane.height + 5));
        break;
    default: return;
    }
    leaveLongLine(v); // a new first line shows from its start
}

} // namespace

void viewerKey(Viewer &v, const ViewPane &pane, int key) {
    const ViewStand before = standOf(v);
    moveView(v, pane, key);
    forgetMatchIfMoved(v, before);
    const ViewStand now = standOf(v);
    v.movedNothing =
        now.line == before.line && now.inside == before.inside && now.rowAt == before.rowAt;
}

FindEnd viewerReachKey(Viewer &v, const ViewPane &pane, int key) {
    if (!v.fileShown)
        return FindEnd::found;
    const ViewStand before = standOf(v);
    FindEnd end = FindEnd::found;
    switch (key) {
    case keyHome:
    case 'g':
        leaveLongLine(v);
        v.viewLine = 1;
        break;
    case keyEnd:
    case 'G': end = goToViewEnd(v, pane); break;
    case 'n': return findInViewer(v, pane, true, true);
    case 'N': return findInViewer(v, pane, false, true);
    case 'F': end = startFollowing(v, pane); break;
    default: break;
    }
    forgetMatchIfMoved(v, before);
    return end;
}

FindEnd viewerFind(Viewer &v, const ViewPane &pane, bool forward, bool again) {
    return findInViewer(v, pane, forward, again);
}

FindEnd viewerGoTo(Viewer &v, const ViewPane &pane, std::string_view asked) {
    if (!v.fileShown)
        return FindEnd::found;
    return goToViewPlace(v, pane, asked);
}

void leaveViewer(Viewer &v) {
    v.file = FdHandle();
    v.seenForDraw = false;
    v.movedNothing = false;
    v.drawnWin = nullptr;
    keepBlocksOf(-1);
    v.viewMarked = false;
    v.follow.on = false;
    v.viewMatchAt = -1;
    leaveLongLine(v);
}
