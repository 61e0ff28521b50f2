// The browser's Ctrl-N, Ctrl-P and Ctrl-V: a new file named and edited in
// the directory shown, the highlighted file copied, the copy pasted here,
// each telling on the notice row what it did.

#include <curses.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "browser/filecmds.h"
#include "browser/keptlisting.h"
#include "browser/listing.h"
#include "files/copyfile.h"
#include "files/entryid.h"
#include "files/fdhandle.h"
#include "files/paths.h"
#include "terminal/copyprogress.h"
#include "terminal/keys.h"
#include "terminal/notice.h"
#include "terminal/prompt.h"

namespace {

// Why the source of a copy could not be opened as a regular file.
void noteUncopiable(const char *source, const char *name) {
    struct stat st {};
    const char *why = nullptr;
    if (stat(source, &st) != 0)
        why = std::strerror(errno);
    else if (S_ISDIR(st.st_mode))
        why = "it is a directory";
    else if (!S_ISREG(st.st_mode))
        why = "it is not a regular file";
    else if (const FdHandle file(open(source, O_RDONLY | O_NONBLOCK | O_CLOEXEC)); file.fd < 0)
        why = std::strerror(errno);
    else
        why = "it cannot be read";
    showNoticef(NoticeKind::error, "cannot copy %s: %s", name, why);
}

// The size of the copy's file, looked at through the descriptor it is held
// by: another instance may have put a copy of its own at the path since.
long long copySize(const CopyRecord &copy) {
    struct stat st {};
    return fstat(copy.held.fd, &st) == 0 ? static_cast<long long>(st.st_size) : 0;
}

// Tells why no copy file could take the copy of name: each path tried,
// with its reason.
void noteNoCopyFile(const char *name, const CopyJob &job) {
    char reasons[2 * (pathCapacity + 64)] = "";
    size_t used = 0;
    for (int i = 0; i < job.refusedCount && used < sizeof reasons; ++i) {
        const CopyPathRefusal &r = job.refused[i];
        const int n = std::snprintf(reasons + used, sizeof reasons - used, "%s%s: %s",
                                    i > 0 ? "; " : "", r.path, copyPathReason(r));
        if (n < 0)
            break;
        used += static_cast<size_t>(n);
    }
    showNoticef(NoticeKind::error, "cannot copy %s: no copy file made; %s", name, reasons);
}

// Tells what a copy of name from source did.
void noteCopy(const Browser &b, CopyOutcome outcome, const char *source, const char *name,
              const CopyJob &job, int error, bool cancelled) {
    switch (outcome) {
    case CopyOutcome::copied:
        showNoticef(NoticeKind::plain, "copied %s, %lld bytes", name, copySize(b.copyFile));
        break;
    case CopyOutcome::noSource: noteUncopiable(source, name); break;
    case CopyOutcome::noTemp: noteNoCopyFile(name, job); break;
    case CopyOutcome::started: // never where a copy ends
    case CopyOutcome::failed:
        if (cancelled)
            showNoticef(NoticeKind::plain, "copy of %s cancelled", name);
        else
            showNoticef(NoticeKind::error, "cannot copy %s: %s", name, std::strerror(error));
        break;
    }
}

// Tells what a paste of copyName did.
void notePaste(const Browser &b, PasteOutcome outcome, const char *dest, int error,
               bool cancelled) {
    const char *name = b.copyName.c_str();
    struct stat st {};
    switch (outcome) {
    case PasteOutcome::pasted: showNoticef(NoticeKind::plain, "pasted %s", name); break;
    case PasteOutcome::noCopy:
        showNotice(NoticeKind::error, "the copy changed since it was made");
        break;
    case PasteOutcome::refused:
        if (lstat(dest, &st) == 0)
            showNoticef(NoticeKind::error, "%s exists here", name);
        else
            showNoticef(NoticeKind::error, "cannot paste %s: %s", name, std::strerror(error));
        break;
    case PasteOutcome::started: // never where a paste ends
    case PasteOutcome::failed:
        if (cancelled)
            showNoticef(NoticeKind::plain, "paste of %s cancelled", name);
        else
            showNoticef(NoticeKind::error, "cannot paste %s: %s", name, std::strerror(error));
        break;
    }
}

// Ctrl-V's file work, its progress shown: the copy pasted as dest. As for
// the copy, Esc or a signal stops it between blocks, nothing left.
PasteOutcome pasteWatched(Browser &b, const char *dest, int &error, bool &cancelled) {
    const SignalHandling was = setSignalHandling(SignalHandling::stopsFileWork);
    CopyJob job;
    CopyProgress progress;
    startProgress(progress, "pasting", b.copyName.c_str(), b.frameWin);
    PasteOutcome outcome = startPaste(b.copyFile, dest, job);
    if (outcome == PasteOutcome::started)
        outcome = runWatchedCopy(job.blocks, progress) == CopyStep::done ? finishPaste(job)
                                                                         : PasteOutcome::failed;
    error = errno;
    cancelled = progress.cancelled;
    endProgress(progress);
    setSignalHandling(was);
    return outcome;
}

// True when the file opened is the one the listing saw, or the file that
// the very link it saw leads to (a copy follows a link): the name was
// checked just before, and a file put in its place meanwhile is another inode.
bool isOpenedAsSeen(int fd, const EntryId &seen, int dirfd, const char *name) {
    struct stat st {};
    if (fstat(fd, &st) != 0)
        return false;
    if (st.st_dev == seen.device && st.st_ino == seen.inode)
        return true;
    struct stat named {};
    return fstatat(dirfd, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(named.st_mode) &&
           isSameEntry(dirfd, name, seen);
}

} // namespace

// Ctrl-N: ask for a name and edit it in the directory shown.
void newFile(Browser &b) {
    if (isFileMode(b))
        return;
    PromptField field;
    fillField(field, cancelMarker);
    if (!askOverScreen(b, BrowserPrompt::newFileName, field))
        return;
    char path[pathCapacity];
    if (!joinPath(path, pathCapacity, b.currentPath, field.text.get())) {
        showNoticef(NoticeKind::error, "cannot create %s: %s", field.text.get(),
                    std::strerror(ENAMETOOLONG));
        return;
    }
    struct stat st {};
    if (stat(path, &st) == 0 && S_ISREG(st.st_mode))
        showNoticef(NoticeKind::plain, "%s exists: editing it", noticeName(path));
    // The editor's window covered the frame on the screen; editPath has the
    // frame repainted, or the listing would be drawn over what it left.
    editPath(b, path);
    if (isEnding(b))
        return;
    wrefresh(stdscr);
    clearRow(b.frameWin, 2);
    wrefresh(b.frameWin);
}

// Ctrl-P: copy the highlighted regular file into the copy temp file.
void copyEntry(Browser &b) {
    if (isFileMode(b) || !isSlotFilled(b, b.selectedRow))
        return;
    // Only the file the listing showed under the name, never one put in its place.
    if (!isHighlightAsListed(b))
        return;
    const std::string name = b.fileList[static_cast<size_t>(b.selectedRow)];
    const EntryId seen = b.pageIds[static_cast<size_t>(b.selectedRow)];
    char source[pathCapacity];
    if (!joinPath(source, pathCapacity, b.currentPath, name.c_str())) {
        showNoticef(NoticeKind::error, "cannot copy %s: %s", name.c_str(),
                    std::strerror(ENAMETOOLONG));
        return;
    }
    // Only a complete copy changes what is pending: a failed or stopped one
    // leaves the earlier copy in place. Esc or a signal stops it between
    // blocks, its file removed with the job; after a signal the pass then
    // ends the program.
    const SignalHandling was = setSignalHandling(SignalHandling::stopsFileWork);
    CopyJob job;
    CopyProgress progress;
    startProgress(progress, "copying", name.c_str(), b.frameWin);
    CopyOutcome outcome = startCopy(source, job);
    if (outcome == CopyOutcome::started &&
        !isOpenedAsSeen(job.from.fd, seen, b.listing.dir.fd, name.c_str())) {
        endProgress(progress);
        setSignalHandling(was);
        showNoticef(NoticeKind::error, "%s changed since it was listed", name.c_str());
        reloadKeepingPlace(b);
        return;
    }
    if (outcome == CopyOutcome::started)
        outcome = runWatchedCopy(job.blocks, progress) == CopyStep::done
                      ? finishCopy(job, b.copyFile)
                      : CopyOutcome::failed;
    const int error = errno;
    endProgress(progress);
    setSignalHandling(was);
    if (isSignalCaught())
        return;
    if (outcome == CopyOutcome::copied) {
        b.copyName = name;
        b.copyPending = true;
        b.copyUsedUp = false;
    }
    noteCopy(b, outcome, source, name.c_str(), job, error, progress.cancelled);
}

// Ctrl-V: paste a pending copy here, never over an existing file; then
// read the directory again.
void pasteCopy(Browser &b) {
    if (isFileMode(b))
        return;
    char dest[pathCapacity];
    if (!b.copyPending) {
        showNotice(NoticeKind::error,
                   b.copyUsedUp ? "nothing to paste: the copy was pasted" : "nothing copied yet");
    } else if (joinPath(dest, pathCapacity, b.currentPath, b.copyName.c_str())) {
        int error = 0;
        bool cancelled = false;
        const PasteOutcome outcome = pasteWatched(b, dest, error, cancelled);
        if (isSignalCaught())
            return;
        notePaste(b, outcome, dest, error, cancelled);
        switch (outcome) {
        case PasteOutcome::pasted:
        case PasteOutcome::noCopy:
            // Pasted, or the copy file now holds another copy (or none):
            // nothing of this copy is pending any more, and its file goes.
            b.copyPending = false;
            b.copyUsedUp = outcome == PasteOutcome::pasted;
            b.copyName.clear();
            b.copyFile = CopyRecord{};
            break;
        case PasteOutcome::started:
        case PasteOutcome::refused:
        case PasteOutcome::failed: break; // the copy stays for another try
        }
    } else {
        showNoticef(NoticeKind::error, "cannot paste %s: %s", b.copyName.c_str(),
                    std::strerror(ENAMETOOLONG));
    }
    reloadFromTop(b);
}
