// The viewer's follow mode: F shows the last page, then the key wait also
// waits on an inotify descriptor for the file and its directory (no
// polling; a check every 0.5 s only where inotify cannot be had or would
// miss changes, on network and FUSE file systems), and each
// change shows: new lines as the last page, a truncated or replaced file
// (a rotated log) opened again by its path from its first line, with a
// notice. Any key stops following and is then the browser's to act on.

#include <curses.h>
#include <limits.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstring>

#include "files/fdhandle.h"
#include "files/search.h"
#include "terminal/keys.h"
#include "terminal/notice.h"
#include "viewer/viewdraw.h"
#include "viewer/viewfile.h"
#include "viewer/viewfollow.h"
#include "viewer/viewreach.h"
#include "viewer/viewrows.h"

namespace {

// Where inotify cannot be had, the file is looked at this often.
constexpr int checkEveryMs = 500;
// Newlines counted to number the new last page: beyond this much new text
// the number is left unknown ("Line ?") rather than hold the wait.
constexpr off_t countedGrowth = 16 << 20;

constexpr uint32_t fileEvents =
    IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_MOVE_SELF | IN_DELETE_SELF;
constexpr uint32_t directoryEvents = IN_CREATE | IN_MOVED_TO | IN_DELETE | IN_MOVED_FROM;

// Watches the file (the one now under its path) again, after a change in
// its directory may have put another there.
void watchFile(int watch, const char *path) {
    (void)inotify_add_watch(watch, path, fileEvents);
}

// An inotify descriptor watching the file and its directory; -1 in the
// handle where either watch cannot be had, or would miss changes made
// elsewhere (a network or FUSE file system).
FdHandle watchFollowed(const char *path) {
    {
        const FdHandle file = openRegularForRead(path);
        if (file.fd >= 0 && isChangedUnseen(file.fd))
            return FdHandle();
    }
    char directory[PATH_MAX];
    const char *slash = std::strrchr(path, '/');
    const size_t length = slash != nullptr ? static_cast<size_t>(slash - path) + 1 : 0;
    if (length == 0 || length >= sizeof directory)
        return FdHandle();
    std::memcpy(directory, path, length);
    directory[length] = '\0';
    FdHandle watch(inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    if (watch.fd < 0 || inotify_add_watch(watch.fd, path, fileEvents) < 0 ||
        inotify_add_watch(watch.fd, directory, directoryEvents) < 0)
        return FdHandle();
    return watch;
}

// Reads the events that woke the wait; what changed is asked of the file.
void drainEvents(int watch) {
    alignas(inotify_event) char events[4096];
    while (read(watch, events, sizeof events) > 0)
        continue;
}

// The file as it was last shown while following.
void noteFollowed(Viewer &v, const struct stat &st, off_t top) {
    v.follow.device = st.st_dev;
    v.follow.inode = st.st_ino;
    v.follow.size = st.st_size;
    v.follow.top = top;
}

// The number of the line starting at top, from the first shown line's,
// which starts at the top noted; unknown past a long growth.
ViewLine numberOf(const Viewer &v, int fd, off_t top) {
    off_t reached = 0;
    if (top >= v.follow.top)
        return top - v.follow.top > countedGrowth
                   ? unknownLine
                   : v.viewLine + countNewlinesInFile(fd, v.follow.top, top, &reached);
    return v.viewLine - countNewlinesInFile(fd, top, v.follow.top, &reached);
}

// The file now under the path is another, or shorter than it was: shown
// from its first line, with a notice.
void startOver(Viewer &v, const ViewPane &pane, const struct stat &now, bool replaced) {
    showNoticef(NoticeKind::plain, "%s was %s: following it from line 1", noticeName(pane.path),
                replaced ? "replaced" : "truncated");
    leaveLongLine(v);
    v.viewLine = 1;
    v.viewPlace = ViewPlace{};
    noteFollowed(v, now, 0);
}

// Shows what changed in the file since it was last shown: new text as the
// last page (always, when asked to, as after a new size); a truncated or
// replaced file from its start. True when the view changed.
bool catchUp(Viewer &v, const ViewPane &pane, bool always) {
    struct stat now {};
    // Gone from its path for now (a rotation between its two steps): the
    // old text stays until a file is there again.
    if (stat(pane.path, &now) != 0 || !S_ISREG(now.st_mode))
        return false;
    const bool replaced = now.st_dev != v.follow.device || now.st_ino != v.follow.inode;
    if (replaced || now.st_size < v.follow.size) {
        startOver(v, pane, now, replaced);
        return true;
    }
    if (now.st_size == v.follow.size && !always)
        return false;
    struct stat seen {};
    const FdHandle file = openRegularForRead(pane.path, &seen);
    if (file.fd < 0)
        return false;
    const LastPage page = lastPageTop(pane, file.fd, seen.st_size);
    showLastPage(v, pane, file.fd, seen, numberOf(v, file.fd, page.top), page);
    noteFollowed(v, seen, page.top);
    return true;
}

// Draws the view and sends it, the cursor where the browser leaves it.
void showFollowed(Viewer &v, const ViewPane &pane) {
    wmove(stdscr, 3, 0);
    wclrtoeol(stdscr);
    drawViewer(v, pane);
    wmove(pane.win, 1, 1);
    wnoutrefresh(stdscr);
    wnoutrefresh(pane.win);
    doupdate();
}

} // namespace

FindEnd startFollowing(Viewer &v, const ViewPane &pane) {
    struct stat seen {};
    {
        const FdHandle file = openRegularForRead(pane.path, &seen);
        if (file.fd < 0)
            return FindEnd::found; // the draw tells why
        // An empty file may yet grow; a size that says nothing cannot.
        if (isSizeUnknown(file.fd, seen)) {
            showNoticef(NoticeKind::error, "cannot follow %s: its size is not known",
                        noticeName(pane.path));
            return FindEnd::found;
        }
    }
    const FindEnd end = goToViewEnd(v, pane);
    if (end != FindEnd::found)
        return end;
    const FdHandle file = openRegularForRead(pane.path, &seen);
    if (file.fd < 0)
        return FindEnd::found;
    const off_t top = findViewLine(file.fd, v.viewPlace, v.viewLine, viewFrame(pane), &seen);
    noteFollowed(v, seen, top);
    v.follow.on = true;
    return FindEnd::found;
}

int followUntilKey(Viewer &v, const ViewPane &pane) {
    const FdHandle watch = watchFollowed(pane.path);
    bool always = true; // the view is laid out again for the frame first
    for (;;) {
        // The file work has no text to keep: a signal ends the program at once.
        const SignalHandling was = setSignalHandling(SignalHandling::endsAtOnce);
        if (catchUp(v, pane, always))
            showFollowed(v, pane);
        setSignalHandling(was);
        always = false;
        const int key =
            readCommandKeyOrWatch(pane.win, watch.fd, watch.fd >= 0 ? -1 : checkEveryMs);
        if (key == keyWatched) {
            drainEvents(watch.fd);
            watchFile(watch.fd, pane.path);
            continue;
        }
        if (key == keyTimedOut)
            continue;
        // Any key stops following and then acts; a new size is no key.
        if (key != keyResize)
            v.follow.on = false;
        return key;
    }
}
