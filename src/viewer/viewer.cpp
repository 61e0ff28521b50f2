// The viewer: a file's lines drawn in the browser's frame from the line
// shown first, wrapped where long, the search's matches marked, and the
// keys that move through them; the rows inside a long line are viewrows',
// End, the search and the way to a line viewreach's.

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
#include "viewer/viewfile.h"
#include "viewer/viewreach.h"
#include "viewer/viewrows.h"

namespace {

// True when at least `needed` newlines (or, for needed <= 0, any byte)
// follow the first line shown.
bool canScrollBy(Viewer &v, const ViewPane &pane, ViewLine needed) {
    struct stat seen {};
    const FdHandle file = openRegularForRead(pane.path, &seen);
    return file.fd >= 0 &&
           hasNewlinesAhead(file.fd, v.viewPlace, v.viewLine, needed, viewFrame(pane), &seen);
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

// The matches of the viewer's last search in the shown bytes of a line,
// overlapping ones joined; none before a search in this file.
const std::vector<MarkRange> &findMarks(const Viewer &v, const char *line, size_t shown) {
    static std::vector<MarkRange> marks;
    marks.clear();
    if (!v.viewMarked)
        return marks;
    const SearchPattern p = makeSearchPattern(lastPattern());
    for (size_t at = 0; at < shown;) {
        const long found = findInBytes(line + at, shown - at, p);
        if (found < 0)
            break;
        const size_t from = at + static_cast<size_t>(found);
        const size_t to = from + static_cast<size_t>(p.length);
        if (!marks.empty() && marks.back().to >= from)
            marks.back().to = to;
        else
            marks.push_back(MarkRange{from, to});
        at = from + 1;
    }
    return marks;
}

// Row 3: "Line N", or "Line ?" while the first shown line's number is not
// yet counted, or what follow mode does.
void drawStatusRow(const Viewer &v) {
    if (v.follow.on)
        mvwprintw(stdscr, 3, 0, "Following (any key stops)");
    else if (isLineUnknown(v.viewLine))
        mvwprintw(stdscr, 3, 0, "Line ?");
    else
        mvwprintw(stdscr, 3, 0, "Line %lld", static_cast<long long>(v.viewLine));
}

// A file that cannot be opened says why, as the editor's load does, in
// place of an empty page.
void tellUnreadable(const char *path, int error) {
    if (error != 0)
        showNoticef(NoticeKind::error, "cannot read %s: %s", noticeName(path),
                    std::strerror(error));
    else
        showNoticef(NoticeKind::error, "cannot read %s: not a regular file", noticeName(path));
}

// Draws the lines from lineStart (from the row the view stands on inside
// its first line), noting what did not fit.
void drawLines(Viewer &v, const ViewPane &pane, int fd, off_t lineStart) {
    LineReader reader;
    reader.fd = fd;
    reader.at = lineStart;
    long startCell = 0;
    if (isInsideLongLine(v)) {
        relayOutRows(v, pane, fd, reader.at);
        reader.at = v.viewRowAt;
        startCell = v.viewRowCell;
    }
    const int lastRow = pane.height - 1;
    // Lines below the window would draw nothing, so reading stops there.
    for (int row = 1; row <= lastRow; ++row) {
        const std::string_view line = readLine(reader);
        if (line.empty())
            break;
        const size_t shown = shownLength(line.data(), line.size());
        const std::vector<MarkRange> &marks = findMarks(v, line.data(), shown);
        const int rows = drawWrappedMarked(pane.win, row, lastRow, 1, pane.width - 2, line.data(),
                                           shown, marks.data(), marks.size(), startCell);
        startCell = 0;
        v.viewWrapped = v.viewWrapped || rows > 1;
        row += rows - 1;
        if (row <= lastRow)
            ++v.viewWhole;
        else
            v.viewBelow = true;
        if (reader.cut) {
            // The rest of a line longer than the buffer lies below the frame.
            v.viewBelow = true;
            break;
        }
    }
    v.viewBelow = v.viewBelow || isMoreToRead(reader);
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

void drawViewer(Viewer &v, const ViewPane &pane) {
    // Erased, not cleared: a clear would repaint the whole terminal.
    werase(pane.win);
    v.viewWhole = 0;
    v.viewWrapped = false;
    v.viewBelow = false;
    v.fileShown = true;
    struct stat seen {};
    FdHandle file;
    errno = 0;
    const off_t lineStart = openFirstShownLine(v, pane, file, seen);
    if (lineStart < 0) {
        tellUnreadable(pane.path, errno);
        return;
    }
    drawStatusRow(v);
    drawLines(v, pane, file.fd, lineStart);
}

void viewerKey(Viewer &v, const ViewPane &pane, int key) {
    const ViewStand before = standOf(v);
    moveView(v, pane, key);
    forgetMatchIfMoved(v, before);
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
    v.viewMarked = false;
    v.follow.on = false;
    v.viewMatchAt = -1;
    leaveLongLine(v);
}
