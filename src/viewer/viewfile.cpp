// Everything the viewer reads of a file: line starts found from a kept
// place, going back a line, the look-ahead, and the block reader of the
// shown lines; a line ends only at a newline. Its file-scope buffers, the
// read block, the shown line and its block, are this unit's own.

#include "viewer/viewfile.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#include "files/fdhandle.h"
#include "files/search.h"

namespace {

// The length taken for a file whose size says nothing: reads find its end.
constexpr off_t unknownLength = std::numeric_limits<off_t>::max() / 2;

// Reads grow from the first block to the last, so a key that needs a
// screen's worth reads little and a long skip reads in large blocks.
constexpr size_t firstViewBlock = 1 << 14;
constexpr size_t viewBlock = 1 << 18;
char viewBuffer[viewBlock];
// The block the shown lines are taken from: larger than stdio's own, so a
// long line takes few reads.
char lineBlock[1 << 14];
// The line readLine hands out, with its terminator.
char shownLine[viewLineBuffer];

// The kept file's bytes last read for a key, the byte before the block
// with it: the look-ahead, the checks of kept places and the draw of one
// key take them from here, so that a key costs one read.
struct KeptBlock {
    int fd = -1;  // the file they are of; -1 for none
    off_t at = 0; // the offset of bytes[0]
    size_t held = 0;
    char bytes[firstViewBlock + 1];
};
KeptBlock kept;
// The looks at the kept file so far: a place kept of a file read to its
// end holds only within the look that found it.
unsigned long looks = 0;

// Bytes of the kept block from offset on, at most want, copied into into;
// 0 when it holds none of them (a block of another file, or none).
size_t takeKept(int fd, off_t offset, char *into, size_t want) {
    if (fd != kept.fd || offset < kept.at || offset >= kept.at + static_cast<off_t>(kept.held))
        return 0;
    const size_t from = static_cast<size_t>(offset - kept.at);
    const size_t n = std::min(want, kept.held - from);
    std::memcpy(into, kept.bytes + from, n);
    return n;
}

// Reads the kept file's block that holds offset, from the byte before it;
// false when fd is not the kept file or nothing could be read there.
bool readKept(int fd, off_t offset) {
    if (fd != kept.fd || fd < 0)
        return false;
    const off_t from = offset > 0 ? offset - 1 : 0;
    const ssize_t got = preadSome(fd, kept.bytes, sizeof kept.bytes, from);
    kept.at = from;
    kept.held = got > 0 ? static_cast<size_t>(got) : 0;
    return offset < kept.at + static_cast<off_t>(kept.held);
}

// Bytes read at offset into viewBuffer, at most want; 0 at the end of the
// file or on a failed read. A read of the kept file no longer than the kept
// block goes through it.
size_t readViewBlock(int fd, off_t offset, size_t want) {
    size_t got = takeKept(fd, offset, viewBuffer, want);
    if (got == 0 && want <= firstViewBlock && readKept(fd, offset))
        got = takeKept(fd, offset, viewBuffer, want);
    if (got > 0)
        return got;
    const ssize_t n = preadSome(fd, viewBuffer, want, offset);
    return n > 0 ? static_cast<size_t>(n) : 0;
}

// The first offset from `at` on that holds data: `at` itself inside data or
// where holes cannot be told, and `size` when only a hole follows.
off_t nextData(int fd, off_t at, off_t size) {
    if (size == unknownLength)
        return at; // holes tell nothing in such a file
    const off_t data = lseek(fd, at, SEEK_DATA);
    if (data >= at)
        return std::min(data, size);
    return errno == ENXIO ? size : at;
}

// Where a walk over lines stands: the offset reached and the lines still
// to pass.
struct LineSkip {
    off_t at = 0;
    ViewLine left = 0;
};

// Passes lines in the got bytes read at w.at.
void passBlock(LineSkip &w, size_t got) {
    size_t i = 0;
    while (i < got && w.left > 0) {
        const void *newline = std::memchr(viewBuffer + i, '\n', got - i);
        if (newline == nullptr) {
            i = got;
            break;
        }
        i = static_cast<size_t>(static_cast<const char *>(newline) - viewBuffer) + 1;
        --w.left;
    }
    w.at += static_cast<off_t>(i);
}

// Offset after `count` lines from the line start `from`, or where the data
// ends (or a read failed) first; *left gets the lines not passed.
off_t skipViewLines(int fd, off_t from, ViewLine count, off_t size, ViewLine *left) {
    LineSkip w{from, count};
    size_t want = firstViewBlock;
    while (w.left > 0 && w.at < size) {
        // A hole holds no newline; the first block is read as it is.
        const off_t data = want > firstViewBlock ? nextData(fd, w.at, size) : w.at;
        if (data > w.at) {
            w.at = data;
            continue;
        }
        const size_t got = readViewBlock(fd, w.at, want);
        if (got == 0)
            break;
        passBlock(w, got);
        want = std::min(want * 2, viewBlock);
    }
    *left = w.left;
    return w.at;
}

bool isSameTime(const timespec &a, const timespec &b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// The byte before offset, or a newline at the file's start or on a failed read.
char byteBefore(int fd, off_t offset) {
    char byte = '\n';
    if (offset <= 0 || takeKept(fd, offset - 1, &byte, 1) == 1)
        return byte;
    // The block from the byte before: what a key reads next starts there.
    if (readKept(fd, offset) && takeKept(fd, offset - 1, &byte, 1) == 1)
        return byte;
    return readViewBlock(fd, offset - 1, 1) == 1 ? viewBuffer[0] : '\n';
}

// True while what place keeps still holds for the file as st shows it.
bool isPlaceValid(int fd, const ViewPlace &place, const struct stat &st, ViewFrame frame) {
    // For a file read to its end nothing holds past the look that found it:
    // it is read again from its start at every key.
    return place.known && (!place.readToEnd || place.look == looks) && place.device == st.st_dev &&
           place.inode == st.st_ino && place.size == st.st_size &&
           isSameTime(place.modified, st.st_mtim) && isSameTime(place.changed, st.st_ctim) &&
           place.frameRows == frame.rows && place.frameCols == frame.cols &&
           byteBefore(fd, place.offset) == place.before;
}

void keepFile(ViewPlace &place, const struct stat &st, ViewFrame frame) {
    place = ViewPlace{};
    place.known = true;
    place.device = st.st_dev;
    place.inode = st.st_ino;
    place.size = st.st_size;
    place.modified = st.st_mtim;
    place.changed = st.st_ctim;
    place.frameRows = frame.rows;
    place.frameCols = frame.cols;
    place.look = looks;
}

// Reaches line from the kept line: back a line at a time when that is
// nearer than the file's start, forward by skipping otherwise.
off_t walkFromPlace(int fd, ViewPlace &place, ViewLine line, off_t size, ViewLine *left) {
    *left = 0;
    if (line >= place.line)
        return skipViewLines(fd, place.offset, line - place.line, size, left);
    if (place.line - line >= line - 1)
        return skipViewLines(fd, 0, line - 1, size, left);
    return place.offset > 0 ? lineStartBack(fd, place.offset, place.line - line) : 0;
}

// Takes the kept line forward to a mark the last look-ahead left at or
// before line, when one is nearer than the kept line.
void moveToMark(int fd, ViewPlace &place, const ViewMark &mark, ViewLine line) {
    if (mark.line > place.line && mark.line <= line && byteBefore(fd, mark.offset) == '\n') {
        place.line = mark.line;
        place.offset = mark.offset;
        place.before = '\n';
    }
}

// findViewLine, also giving the file's size as fstat saw it (0 when it failed).
off_t reachViewLine(int fd, ViewPlace &place, ViewLine line, ViewFrame frame,
                    const struct stat *seen, off_t *size) {
    line = std::max<ViewLine>(line, 1);
    *size = 0;
    struct stat st {};
    if (seen != nullptr)
        st = *seen;
    else if (fstat(fd, &st) != 0)
        return 0;
    *size = st.st_size;
    if (!isPlaceValid(fd, place, st, frame)) {
        keepFile(place, st, frame);
        // Asked only of a file not kept: one kept has been asked already.
        place.readToEnd = isReadToItsEnd(fd, st);
    }
    if (place.readToEnd)
        *size = unknownLength;
    moveToMark(fd, place, place.next, line);
    moveToMark(fd, place, place.page, line);
    ViewLine left = 0;
    const off_t at = walkFromPlace(fd, place, line, *size, &left);
    if (left == 0 && line != place.line) {
        place.line = line;
        place.offset = at;
        place.before = byteBefore(fd, at);
    }
    return at;
}

// Counts the newlines of got bytes read at at, up to needed; notes the line
// starts it passes.
void countAhead(ViewPlace &place, off_t at, size_t got, ViewLine needed, ViewLine *newlines) {
    for (const char *p = viewBuffer; *newlines < needed;) {
        p = static_cast<const char *>(
            std::memchr(p, '\n', static_cast<size_t>(viewBuffer + got - p)));
        if (p == nullptr)
            return;
        ++p;
        const off_t next = at + (p - viewBuffer);
        ++*newlines;
        const ViewMark mark{place.aheadLine + *newlines, next};
        if (*newlines == 1)
            place.next = mark;
        if (*newlines == needed)
            place.page = mark;
    }
}

} // namespace

off_t findViewLine(int fd, ViewPlace &place, ViewLine line, ViewFrame frame,
                   const struct stat *seen) {
    off_t size = 0;
    return reachViewLine(fd, place, line, frame, seen, &size);
}

void keepViewLine(int fd, ViewPlace &place, ViewLine line, off_t offset, ViewFrame frame,
                  const struct stat *seen) {
    struct stat st {};
    if (seen != nullptr)
        st = *seen;
    else if (fstat(fd, &st) != 0)
        return;
    if (!isPlaceValid(fd, place, st, frame)) {
        // Asked only of a file not kept: one kept has been asked already.
        if (isReadToItsEnd(fd, st))
            return; // nothing is kept of such a file
        keepFile(place, st, frame);
    }
    place.line = std::max<ViewLine>(line, 1);
    place.offset = offset;
    place.before = byteBefore(fd, offset);
    place.aheadKnown = false;
    place.next = ViewMark{};
    place.page = ViewMark{};
}

bool isViewPlaceKept(int fd, const ViewPlace &place, const struct stat &seen, ViewFrame frame) {
    return isPlaceValid(fd, place, seen, frame);
}

bool hasNewlinesAhead(int fd, ViewPlace &place, ViewLine line, ViewLine needed, ViewFrame frame,
                      const struct stat *seen) {
    off_t size = 0;
    const off_t start = reachViewLine(fd, place, line, frame, seen, &size);
    line = std::max<ViewLine>(line, 1);
    if (place.aheadKnown && place.aheadLine == line && place.aheadNeeded == needed)
        return place.aheadFound;
    place.aheadLine = line;
    place.next = ViewMark{};
    place.page = ViewMark{};
    bool found = false;
    ViewLine newlines = 0;
    size_t want = firstViewBlock;
    for (off_t at = start; at < size;) {
        if (needed <= 0) {
            found = readViewBlock(fd, at, 1) == 1;
            break;
        }
        // A hole holds no newline; the first block is read as it is.
        if (want > firstViewBlock)
            at = nextData(fd, at, size);
        const size_t got = at < size ? readViewBlock(fd, at, want) : 0;
        if (got == 0)
            break;
        countAhead(place, at, got, needed, &newlines);
        if (newlines >= needed) {
            found = true;
            break;
        }
        at += static_cast<off_t>(got);
        want = std::min(want * 2, viewBlock);
    }
    place.aheadKnown = true;
    place.aheadNeeded = needed;
    place.aheadFound = found;
    return found;
}

void keepBlocksOf(int fd) {
    kept.fd = fd;
    kept.held = 0;
    ++looks;
}

bool isMoreToRead(LineReader &r) {
    if (r.used < r.held)
        return true;
    if (r.ended)
        return false;
    r.at += static_cast<off_t>(r.held);
    r.used = 0;
    r.held = takeKept(r.fd, r.at, lineBlock, sizeof lineBlock);
    if (r.held > 0)
        return true;
    const ssize_t got = preadSome(r.fd, lineBlock, sizeof lineBlock, r.at);
    if (got <= 0) {
        r.ended = true;
        return false;
    }
    r.held = static_cast<size_t>(got);
    return true;
}

std::string_view readLine(LineReader &r) {
    size_t len = 0;
    r.cut = false;
    while (len + 1 < sizeof shownLine && isMoreToRead(r)) {
        const char *from = lineBlock + r.used;
        size_t take = std::min(r.held - r.used, sizeof shownLine - 1 - len);
        const void *nl = std::memchr(from, '\n', take);
        if (nl != nullptr)
            take = static_cast<size_t>(static_cast<const char *>(nl) - from) + 1;
        std::memcpy(shownLine + len, from, take);
        len += take;
        r.used += take;
        if (nl != nullptr)
            break;
    }
    shownLine[len] = '\0';
    r.cut = len + 1 == sizeof shownLine && shownLine[len - 1] != '\n' && isMoreToRead(r);
    return std::string_view(shownLine, len);
}
