// The copy file behind Ctrl-P and Ctrl-V: the shared copy file or this
// user's own, filled as a staged file and renamed into place only when
// complete, and the paste that never writes over an existing name.

#include "copyfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "stagedfile.h"

namespace {

// The copy file is only ever ours: a regular file of this user, one link.
bool isOwnPrivateFile(const struct stat &st) {
    return S_ISREG(st.st_mode) && st.st_uid == geteuid() && st.st_nlink == 1;
}

// True when what stands at path (not followed) can take this user's copy:
// nothing yet, or the user's own private file.
bool isUsableCopyPath(const char *path) {
    struct stat st {};
    if (lstat(path, &st) != 0)
        return errno == ENOENT;
    return isOwnPrivateFile(st);
}

// Where a new copy goes: the shared path whenever it is usable.
bool chooseCopyPath(char *out, int capacity) {
    if (isUsableCopyPath(copyTempPath))
        return joinPath(out, capacity, copyTempPath, "");
    perUserCopyPath(out, capacity);
    return isUsableCopyPath(out);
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

CopyOutcome copyToTemp(const char *source, CopyRecord &copy) {
    const FdHandle from = openRegularForRead(source);
    if (from.fd < 0)
        return CopyOutcome::noSource;
    char path[pathCapacity];
    Target target;
    if (!chooseCopyPath(path, pathCapacity) || !openParent(AT_FDCWD, path, target))
        return CopyOutcome::noTemp;
    // A new private file, renamed into place only when complete: a copy
    // cut short leaves the previous one as it was, and two copies at once
    // never mix their bytes.
    StagedFile staged;
    if (!createStaged(staged, target.dir.fd, 0600))
        return CopyOutcome::noTemp;
    struct stat st {};
    if (fchmod(staged.file.fd, 0600) != 0 || !copySparseFile(from.fd, staged.file.fd) ||
        fstat(staged.file.fd, &st) != 0)
        return CopyOutcome::failed;
    // Looked at again just before: rename never follows a link, but it
    // would replace another user's file where the directory lets it.
    if (!isUsableCopyPath(path) || !renameStagedOver(staged, target.name))
        return CopyOutcome::failed;
    std::memcpy(copy.path, path, std::strlen(path) + 1);
    copy.file = FileId{st.st_dev, st.st_ino, true};
    return CopyOutcome::copied;
}

namespace {

// Opens the copy that the record names, while its path still names it.
// *isGone tells a copy that is no longer there (the path missing, or naming
// another file) from an open that failed for a passing reason (no
// descriptor left, an interrupted open), after which the copy still waits.
FdHandle openRecordedCopy(const CopyRecord &copy, bool *isGone) {
    *isGone = true;
    if (!copy.file.known)
        return FdHandle();
    FdHandle file(open(copy.path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (file.fd < 0) {
        *isGone = errno == ENOENT || errno == ENOTDIR || errno == ELOOP;
        return FdHandle();
    }
    struct stat st {};
    if (fstat(file.fd, &st) != 0) {
        *isGone = false;
        return FdHandle();
    }
    if (!isOwnPrivateFile(st) || st.st_dev != copy.file.device || st.st_ino != copy.file.inode)
        return FdHandle();
    return file;
}

// The paste where no hard link can be made: created under its own name
// exclusively, and removed again if it cannot be filled.
PasteOutcome pasteByExclusiveCreate(int fromFd, const Target &target) {
    FdHandle out(openat(target.dir.fd, target.name,
                        O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (out.fd < 0)
        return PasteOutcome::refused;
    const bool copied = lseek(fromFd, 0, SEEK_SET) == 0 && copySparseFile(fromFd, out.fd);
    if (closeChecked(out) && copied)
        return PasteOutcome::pasted;
    unlinkat(target.dir.fd, target.name, 0);
    return PasteOutcome::failed;
}

} // namespace

PasteOutcome pasteFromTemp(const CopyRecord &copy, const char *dest) {
    bool isGone = true;
    const FdHandle from = openRecordedCopy(copy, &isGone);
    if (from.fd < 0)
        return isGone ? PasteOutcome::noCopy : PasteOutcome::failed;
    Target target;
    struct stat st {};
    if (!openParent(AT_FDCWD, dest, target) ||
        fstatat(target.dir.fd, target.name, &st, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT)
        return PasteOutcome::refused;
    StagedFile staged;
    if (!createStaged(staged, target.dir.fd, 0600))
        return PasteOutcome::refused;
    if (!copySparseFile(from.fd, staged.file.fd))
        return PasteOutcome::failed;
    switch (placeStagedAsNew(staged, target.name)) {
    case Placed::done: return PasteOutcome::pasted;
    case Placed::nameTaken: return PasteOutcome::refused;
    case Placed::failed: return PasteOutcome::failed;
    case Placed::noHardLinks: break;
    }
    // The staged copy goes (its destructor) before the second attempt.
    unlinkat(staged.dir, staged.temp, 0);
    staged.named = false;
    return pasteByExclusiveCreate(from.fd, target);
}
