// The viewer's way to a place: Ctrl-L's "Go to line:" answer, a line
// number reached by counting lines from the nearest known one, or N% of the
// file's bytes, whose line is found by reading back from that offset and
// shown at once, "Line ?" on row 3 until its number is counted.

#include <curses.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>

#include "files/fdhandle.h"
#include "files/search.h"
#include "terminal/notice.h"
#include "viewer/viewfile.h"
#include "viewer/viewreach.h"
#include "viewer/viewrows.h"
#include "viewer/viewstate.h"

namespace {

// Lines a way back to a line may read back from the kept one, which takes
// no key meanwhile; further back it counts from the file's start.
constexpr ViewLine linesReadBack = 10000;

// What the field asks for: a line number, or a percentage of the bytes.
struct GoToPlace {
    bool valid = false;   // digits, optionally ending in "%" (0 to 100 then)
    bool percent = false; // N%: the line at that fraction of the file's bytes
    long long value = 0;  // the line (0 counts as 1), or the percentage
};

GoToPlace readPlace(std::string_view asked) {
    while (!asked.empty() && asked.front() == ' ')
        asked.remove_prefix(1);
    while (!asked.empty() && asked.back() == ' ')
        asked.remove_suffix(1);
    GoToPlace place;
    place.percent = !asked.empty() && asked.back() == '%';
    if (place.percent)
        asked.remove_suffix(1);
    // 18 digits always fit; a longer number is no line of any file.
    if (asked.empty() || asked.size() > 18)
        return place;
    for (const char c : asked) {
        if (c < '0' || c > '9')
            return place;
        place.value = place.value * 10 + (c - '0');
    }
    place.valid = !place.percent || place.value <= 100;
    return place;
}

// True when no byte follows at: the place after the file's last newline.
bool isAtFileEnd(int fd, off_t at) {
    char byte = 0;
    return preadSome(fd, &byte, 1, at) <= 0;
}

// Passes up to *left lines from the line start from, in spans with
// progress; the offset reached (a line start when *left is 0 after, the
// file's end otherwise), -1 when stopped.
off_t passLinesShown(const ViewPane &pane, LongRead &r, int fd, off_t from, off_t size,
                     long long *left) {
    const off_t stop = size > 0 ? size : untilTheEnd;
    off_t at = from;
    while (*left > 0 && at < stop) {
        if (!goOnReading(pane, r, "Counting lines...", at, size))
            return -1;
        const off_t spanEnd = std::min(stop, at + r.spans.size);
        off_t reached = 0;
        const off_t after = passNewlinesInFile(fd, at, spanEnd, left, &reached);
        if (*left == 0 || reached < spanEnd)
            return after;
        at = spanEnd;
    }
    return at;
}

// The line number once on the file as opened; false when the file changed
// under the count (to be read again), with *end set to how it ended.
bool goToLineOnce(Viewer &v, const ViewPane &pane, ViewLine line, FindEnd *end) {
    *end = FindEnd::found;
    struct stat seen {};
    const FdHandle file = openRegularForRead(pane.path, &seen);
    if (file.fd < 0)
        return true; // the draw tells why
    // From the kept line when it stands at or before the one asked for; a
    // few lines back from it by reading back, nearer than the file's start.
    ViewLine fromLine = 1;
    off_t from = 0;
    if (isViewPlaceKept(file.fd, v.viewPlace, seen, viewFrame(pane)) &&
        !isLineUnknown(v.viewPlace.line)) {
        const ViewLine back = v.viewPlace.line - line;
        if (back <= 0) {
            fromLine = v.viewPlace.line;
            from = v.viewPlace.offset;
        } else if (back <= linesReadBack && back < line - 1) {
            fromLine = line;
            from = lineStartBack(file.fd, v.viewPlace.offset, static_cast<long>(back));
        }
    }
    const off_t size = isReadToItsEnd(file.fd, seen) ? 0 : seen.st_size;
    LongRead r = startLongRead();
    long long left = line - fromLine;
    const off_t at = passLinesShown(pane, r, file.fd, from, size, &left);
    if (r.stopped) {
        *end = stoppedEnd(r);
        return true;
    }
    if (hasChangedSince(file.fd, seen))
        return false;
    leaveLongLine(v);
    if (left == 0 && (at == 0 || !isAtFileEnd(file.fd, at))) {
        v.viewLine = line;
        keepViewLine(file.fd, v.viewPlace, line, at, viewFrame(pane), &seen);
        return true;
    }
    // The file has fewer lines: its last page, numbered from the lines passed.
    const off_t fileEnd = at;
    const LastPage page = lastPageTop(pane, file.fd, fileEnd);
    off_t reached = 0;
    const long long newlines = (line - fromLine - left) + (fromLine - 1);
    const long long below = countNewlinesInFile(file.fd, page.top, fileEnd, &reached);
    showLastPage(v, pane, file.fd, seen, newlines - below + 1, page);
    return true;
}

// The byte offset at percent of size.
off_t offsetAt(off_t size, long long percent) {
    return size / 100 * percent + size % 100 * percent / 100;
}

// Where the line that holds the byte before at starts, read back in spans
// with progress; -1 when stopped.
off_t lineStartShownBack(const ViewPane &pane, LongRead &r, int fd, off_t at) {
    for (off_t end = at - 1; end > 0;) {
        if (!goOnReading(pane, r, "Finding the line...", at - end, at))
            return -1;
        const off_t floor = std::max<off_t>(end - r.spans.size, 0);
        const off_t newline = lastNewlineIn(fd, floor, end);
        if (newline >= 0)
            return newline + 1;
        end = floor;
    }
    return 0;
}

// N% once on the file as opened: the line that holds the byte at that
// fraction shows at once, the row that holds it first inside a long line,
// its number counted after; false when the file changed under the count.
bool goToPercentOnce(Viewer &v, const ViewPane &pane, long long percent, FindEnd *end) {
    *end = FindEnd::found;
    struct stat seen {};
    const FdHandle file = openRegularForRead(pane.path, &seen);
    if (file.fd < 0)
        return true;
    LongRead r = startLongRead();
    const off_t at = offsetAt(seen.st_size, percent);
    const off_t top = lineStartShownBack(pane, r, file.fd, std::min(at + 1, seen.st_size));
    if (top < 0) {
        *end = stoppedEnd(r);
        return true;
    }
    leaveLongLine(v);
    numberFirstLine(v, pane, file.fd, seen, unknownLine, top);
    showRowOfMatch(v, pane, file.fd, seen, top, std::min(at, std::max<off_t>(seen.st_size - 1, 0)));
    showViewNow(v, pane);
    off_t reached = 0;
    const long long before = countNewlinesShown(pane, r, file.fd, 0, top, top, &reached);
    if (before < 0) {
        *end = stoppedEnd(r);
        return true;
    }
    if (hasChangedSince(file.fd, seen))
        return false;
    numberFirstLine(v, pane, file.fd, seen, before + 1, top);
    return true;
}

// True when a file's size says nothing of it, so N% has no meaning; says so.
bool refusesPercent(const ViewPane &pane, long long percent) {
    struct stat seen {};
    const FdHandle file = openRegularForRead(pane.path, &seen);
    if (file.fd < 0 || !isSizeUnknown(file.fd, seen))
        return false;
    showNoticef(NoticeKind::error, "cannot go to %lld%% of %s: its size is not known", percent,
                noticeName(pane.path));
    return true;
}

} // namespace

FindEnd goToViewPlace(Viewer &v, const ViewPane &pane, std::string_view asked) {
    const GoToPlace place = readPlace(asked);
    if (!place.valid) {
        beep();
        showNoticef(NoticeKind::error, "not a line number or N%%: %.*s",
                    static_cast<int>(std::min<size_t>(asked.size(), 200)), asked.data());
        return FindEnd::found;
    }
    if (place.percent && refusesPercent(pane, place.value))
        return FindEnd::found;
    // The view goes elsewhere: n and N go on from there.
    v.viewMatchAt = -1;
    FindEnd end = FindEnd::found;
    // A file whose size changed under the count is read again as it now is.
    int tries = 0;
    while (!(place.percent ? goToPercentOnce(v, pane, place.value, &end)
                           : goToLineOnce(v, pane, std::max<long long>(place.value, 1), &end)) &&
           ++tries < changedReadTries)
        continue;
    return end;
}
