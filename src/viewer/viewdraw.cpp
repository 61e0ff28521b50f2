// The viewer's drawing: the file's lines from the first shown, wrapped where
// long, from the row the view stands on inside a line taller than the
// frame, the last search's matches reversed, and row 3's "Line N".

#include "viewer/viewdraw.h"

#include <curses.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <string_view>
#include <vector>

#include "files/fdhandle.h"
#include "files/search.h"
#include "terminal/display.h"
#include "terminal/notice.h"
#include "viewer/viewfile.h"
#include "viewer/viewrows.h"

namespace {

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

// True when the frame still shows what a draw now would: the key moved
// nothing, and the file and the frame are what the last draw had.
bool isDrawnAsItStands(const Viewer &v, const ViewPane &pane) {
    const struct stat &a = v.fileSeen;
    const struct stat &b = v.drawnSeen;
    // A file read to its end may hold other bytes under the same look.
    return v.movedNothing && v.seenForDraw && !v.viewPlace.readToEnd && v.drawnWin == pane.win &&
           v.drawnHeight == pane.height && v.drawnWidth == pane.width && isSameFile(a, b) &&
           a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
           a.st_mtim.tv_nsec == b.st_mtim.tv_nsec && a.st_ctim.tv_sec == b.st_ctim.tv_sec &&
           a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

} // namespace

void drawViewer(Viewer &v, const ViewPane &pane) {
    if (isDrawnAsItStands(v, pane)) {
        // A Page Down at the end, say: the rows stand; only row 3 is drawn again.
        v.movedNothing = false;
        v.seenForDraw = false;
        keepBlocksOf(v.file.fd); // the key's look at the file ends here
        drawStatusRow(v);
        return;
    }
    v.movedNothing = false;
    v.drawnWin = nullptr;
    // Erased, not cleared: a clear would repaint the whole terminal.
    werase(pane.win);
    v.viewWhole = 0;
    v.viewWrapped = false;
    v.viewBelow = false;
    v.fileShown = true;
    struct stat seen {};
    int fd = -1;
    errno = 0;
    const off_t lineStart = openFirstShownLine(v, pane, fd, seen);
    if (lineStart < 0) {
        tellUnreadable(pane.path, errno);
        return;
    }
    drawStatusRow(v);
    drawLines(v, pane, fd, lineStart);
    keepBlocksOf(fd); // the key's look at the file ends with its draw
    v.drawnSeen = seen;
    v.drawnWin = pane.win;
    v.drawnHeight = pane.height;
    v.drawnWidth = pane.width;
}
