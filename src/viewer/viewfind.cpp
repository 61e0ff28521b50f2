// The viewer's search: forward from the first byte shown or on from the
// match last found, back from just before either, in spans with progress;
// the match's line is shown first, its number counted from the view's.

#include <sys/stat.h>
#include <sys/types.h>

#include <algorithm>

#include "files/fdhandle.h"
#include "files/search.h"
#include "viewer/viewfile.h"
#include "viewer/viewreach.h"
#include "viewer/viewrows.h"
#include "viewer/viewstate.h"

namespace {

// The first match at or after from, in spans with progress; -1 when there
// is none or the search was stopped.
off_t searchForward(const ViewPane &pane, LongRead &r, int fd, const SearchPattern &p, off_t from,
                    off_t size) {
    const off_t stop = size > 0 ? size : untilTheEnd;
    while (from < stop) {
        if (!goOnReading(pane, r, "Searching...", from, size))
            return -1;
        const off_t spanEnd = std::min(stop, from + r.spans.size);
        off_t reached = 0;
        const off_t at = findInFile(fd, p, from, spanEnd, &reached);
        if (at >= 0 || reached < spanEnd)
            return at;
        from = spanEnd;
    }
    return -1;
}

// The last match that starts before before, likewise; limit is the
// file's end as known.
off_t searchBackward(const ViewPane &pane, LongRead &r, int fd, const SearchPattern &p,
                     off_t before, off_t limit) {
    for (off_t from = before; from > 0;) {
        if (!goOnReading(pane, r, "Searching...", before - from, before))
            return -1;
        const off_t stop = std::max<off_t>(from - r.spans.size, 0);
        const off_t at = findLastInFile(fd, p, stop, from, limit);
        if (at >= 0)
            return at;
        from = stop;
    }
    return -1;
}

// Shows the line that holds the match at found, its number counted from a
// line whose number is known: the first shown line, or the line after it.
bool showMatchLine(Viewer &v, const ViewPane &pane, LongRead &r, int fd, const struct stat &seen,
                   off_t found, off_t knownAt, ViewLine knownLine) {
    const off_t start = lineStartBack(fd, found + 1, 1);
    off_t reached = 0;
    long long lines = 0;
    if (start >= knownAt)
        lines = countNewlinesShown(pane, r, fd, knownAt, start, start - knownAt, &reached);
    else
        lines = -countNewlinesShown(pane, r, fd, start, knownAt, knownAt - start, &reached);
    if (r.stopped)
        return false;
    const ViewLine line = knownLine + lines;
    if (line < 1)
        return false;
    leaveLongLine(v);
    v.viewLine = line;
    keepViewLine(fd, v.viewPlace, v.viewLine, start, viewFrame(pane), &seen);
    showRowOfMatch(v, pane, fd, seen, start, found);
    return true;
}

// The match last found holds for n and N while the file is the one it was
// found in and the view has not moved since.
bool isMatchKept(const Viewer &v, int fd, const struct stat &seen) {
    return v.viewMatchAt >= 0 && isViewPlaceKept(fd, v.viewMatchPlace, seen, ViewFrame{});
}

void keepMatch(Viewer &v, int fd, const struct stat &seen, off_t found) {
    keepViewLine(fd, v.viewMatchPlace, 1, 0, ViewFrame{}, &seen);
    v.viewMatchAt = v.viewMatchPlace.known ? found : -1;
}

} // namespace

FindEnd findInViewer(Viewer &v, const ViewPane &pane, bool forward, bool again) {
    if (lastPattern().empty())
        return FindEnd::noPattern;
    const SearchPattern p = makeSearchPattern(lastPattern());
    v.viewMarked = true;
    for (int tries = 0;; ++tries) {
        struct stat seen {};
        int fd = -1;
        const off_t top = openFirstShownLine(v, pane, fd, seen);
        if (top < 0)
            return FindEnd::notFound;
        if (isInsideLongLine(v))
            relayOutRows(v, pane, fd, top);
        // From the first byte shown, or, for n and N, the match last found.
        off_t from = isInsideLongLine(v) ? v.viewRowAt : top;
        if (again && isMatchKept(v, fd, seen))
            from = v.viewMatchAt + (forward ? 1 : 0);
        const off_t size = v.viewPlace.readToEnd ? 0 : seen.st_size;
        LongRead r = startLongRead();
        const off_t found =
            forward ? searchForward(pane, r, fd, p, from, size)
                    : searchBackward(pane, r, fd, p, from, size > 0 ? size : untilTheEnd);
        if (r.stopped)
            return stoppedEnd(r);
        if (hasChangedSince(fd, seen) && tries < changedReadTries)
            continue; // read again as it now is
        if (found < 0)
            return FindEnd::notFound;
        if (!showMatchLine(v, pane, r, fd, seen, found, top, v.viewLine))
            return r.stopped ? stoppedEnd(r) : FindEnd::notFound;
        keepMatch(v, fd, seen, found);
        return FindEnd::found;
    }
}
