// The copy file behind Ctrl-P and Ctrl-V: the shared copy file or this
// user's own, filled as a staged file and renamed into place only when
// complete, and the paste that never writes over an existing name.

#include "files/copyfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "files/stagedfile.h"

namespace {

// The copy file is only ever ours: a regular file of this user, one link.
bool isOwnPrivateFile(const struct stat &st) {
    return S_ISREG(st.st_mode) && st.st_uid == geteuid() && st.st_nlink == 1;
}

// Notes path as refused, for the reason errno or what gives.
void refuseCopyPath(CopyJob &job, const char *path, int error, const char *what) {
    if (job.refusedCount >= static_cast<int>(std::size(job.refused)))
        return;
    CopyPathRefusal &r = job.refused[job.refusedCount++];
    (void)joinPath(r.path, pathCapacity, path, "");
    r.error = error;
    r.what = what;
}

// True when what stands at path (not followed) can take this user's copy:
// nothing yet, or the user's own private file. Otherwise false, and job
// (when given) notes why.
bool isUsableCopyPath(const char *path, CopyJob *job = nullptr) {
    struct stat st {};
    const char *what = nullptr;
    if (lstat(path, &st) != 0) {
        if (errno == ENOENT)
            return true;
        if (job != nullptr)
            refuseCopyPath(*job, path, errno, nullptr);
        return false;
    }
    if (isOwnPrivateFile(st))
        return true;
    if (!S_ISREG(st.st_mode))
        what = "it is not a regular file";
    else if (st.st_uid != geteuid())
        what = "it is another user's file";
    else
        what = "it has other links";
    if (job != nullptr)
        refuseCopyPath(*job, path, 0, what);
    return false;
}

// Where a new copy goes: the shared path whenever it is usable.
bool chooseCopyPath(CopyJob &job) {
    if (isUsableCopyPath(copyTempPath, &job))
        return joinPath(job.path, pathCapacity, copyTempPath, "");
    perUserCopyPath(job.path, pathCapacity);
    return isUsableCopyPath(job.path, &job);
}

} // namespace

void perUserCopyPath(char *out, int capacity) {
    const char *runtime = std::getenv("XDG_RUNTIME_DIR");
    struct stat st {};
    if (runtime != nullptr && runtime[0] == '/' && stat(runtime, &st) == 0 && S_ISDIR(st.st_mode) &&
        st.st_uid == geteuid() && (st.st_mode & 07777) == 0700 &&
        joinPath(out, capacity, runtime, "/dirpad-copy"))
        return;
    std::snprintf(out, static_cast<size_t>(capacity), "/tmp/dirpad-copy-%u",
                  static_cast<unsigned>(geteuid()));
}

const char *copyPathReason(const CopyPathRefusal &refusal) {
    if (refusal.error != 0)
        return std::strerror(refusal.error);
    return refusal.what != nullptr ? refusal.what : "it cannot be used";
}

CopyOutcome startCopy(const char *source, CopyJob &job) {
    job.from = openRegularForRead(source);
    if (job.from.fd < 0)
        return CopyOutcome::noSource;
    if (!chooseCopyPath(job))
        return CopyOutcome::noTemp;
    // A new private file, renamed into place only when complete: a copy
    // cut short leaves the previous one as it was, and two copies at once
    // never mix their bytes.
    if (!openParent(AT_FDCWD, job.path, job.target) ||
        !createStaged(job.staged, job.target.dir.fd, 0600)) {
        refuseCopyPath(job, job.path, errno, nullptr);
        return CopyOutcome::noTemp;
    }
    if (fchmod(job.staged.file.fd, 0600) != 0 ||
        !startBlockCopy(job.blocks, job.from.fd, job.staged.file.fd))
        return CopyOutcome::failed;
    return CopyOutcome::started;
}

CopyOutcome finishCopy(CopyJob &job, CopyRecord &copy) {
    FdHandle held(fcntl(job.staged.file.fd, F_DUPFD_CLOEXEC, 0));
    // Looked at again just before: rename never follows a link, but it
    // would replace another user's file where the directory lets it.
    if (held.fd < 0 || !isUsableCopyPath(job.path) ||
        !renameStagedOver(job.staged, job.target.name))
        return CopyOutcome::failed;
    std::memcpy(copy.path, job.path, std::strlen(job.path) + 1);
    copy.held = std::move(held); // the earlier copy's file is let go here
    return CopyOutcome::copied;
}

namespace {

// A descriptor of the copy that the record holds, while its path still
// names that very file (the path looked at without following it, the held
// file still linked). *isGone tells a copy that is no longer there from a
// failure for a passing reason (no descriptor left), after which the copy
// still waits.
FdHandle openRecordedCopy(const CopyRecord &copy, bool *isGone) {
    *isGone = true;
    struct stat held {};
    struct stat named {};
    if (copy.held.fd < 0 || fstat(copy.held.fd, &held) != 0 || held.st_nlink < 1)
        return FdHandle();
    if (lstat(copy.path, &named) != 0) {
        *isGone = errno == ENOENT || errno == ENOTDIR;
        return FdHandle();
    }
    if (!isOwnPrivateFile(named) || !isSameFile(named, held))
        return FdHandle();
    FdHandle file(fcntl(copy.held.fd, F_DUPFD_CLOEXEC, 0));
    if (file.fd < 0 || lseek(file.fd, 0, SEEK_SET) != 0) {
        *isGone = false;
        return FdHandle();
    }
    return file;
}

// True while name in dirFd is still the empty placeholder that was made.
bool isPlaceholder(int dirFd, const char *name, const struct stat &made) {
    struct stat st {};
    return fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
           isSameFile(st, made) && st.st_size == 0;
}

// The paste where the file system has neither unnamed files, an exclusive
// rename nor hard links: the name is claimed by an empty placeholder made
// exclusively, and the filled temporary file is renamed over it only while
// the name still holds that placeholder. A paste cut short leaves at most
// the empty placeholder under the name, never part of the copy.
PasteOutcome pasteOverPlaceholder(StagedFile &staged, const Target &target) {
    struct stat made {};
    {
        FdHandle claim(openat(target.dir.fd, target.name,
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (claim.fd < 0)
            return PasteOutcome::refused;
        if (fstat(claim.fd, &made) != 0 || !closeChecked(claim)) {
            unlinkat(target.dir.fd, target.name, 0);
            return PasteOutcome::failed;
        }
    }
    if (!isPlaceholder(target.dir.fd, target.name, made))
        return PasteOutcome::failed; // the name is another's now; the temp file goes
    if (renameat(staged.dir, staged.temp, target.dir.fd, target.name) != 0) {
        if (isPlaceholder(target.dir.fd, target.name, made))
            unlinkat(target.dir.fd, target.name, 0);
        return PasteOutcome::failed;
    }
    staged.named = false;
    return PasteOutcome::pasted;
}

} // namespace

PasteOutcome startPaste(const CopyRecord &copy, const char *dest, CopyJob &job) {
    bool isGone = true;
    job.from = openRecordedCopy(copy, &isGone);
    if (job.from.fd < 0)
        return isGone ? PasteOutcome::noCopy : PasteOutcome::failed;
    struct stat st {};
    if (!openParent(AT_FDCWD, dest, job.target) ||
        fstatat(job.target.dir.fd, job.target.name, &st, AT_SYMLINK_NOFOLLOW) == 0 ||
        errno != ENOENT)
        return PasteOutcome::refused;
    if (!createStaged(job.staged, job.target.dir.fd, 0600))
        return PasteOutcome::refused;
    if (!startBlockCopy(job.blocks, job.from.fd, job.staged.file.fd))
        return PasteOutcome::failed;
    return PasteOutcome::started;
}

PasteOutcome finishPaste(CopyJob &job) {
    switch (placeStagedAsNew(job.staged, job.target.name)) {
    case Placed::done: return PasteOutcome::pasted;
    case Placed::nameTaken: return PasteOutcome::refused;
    case Placed::failed: return PasteOutcome::failed;
    case Placed::noHardLinks: break;
    }
    return pasteOverPlaceholder(job.staged, job.target);
}
