// Changes to one entry of a directory, relative to the directory's
// descriptor: the exclusive rename with its guarded fallback, mkdir and a
// removal for ever, each checked against the entry that was seen.

#include "files/entryops.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

EntryOutcome failWith(int *error) {
    *error = errno;
    return errno == EEXIST ? EntryOutcome::exists : EntryOutcome::failed;
}

// The hard link and unlink, where the exclusive rename is not had: the
// link fails on a taken name, so nothing can be replaced. A file system
// without links for this entry (a directory, or none at all) is refused.
EntryOutcome linkThenUnlink(int fromDir, const char *from, int toDir, const char *to, int *error) {
    if (linkat(fromDir, from, toDir, to, 0) != 0) {
        if (errno == EEXIST)
            return failWith(error);
        *error = errno;
        return EntryOutcome::cannotGuard;
    }
    if (unlinkat(fromDir, from, 0) == 0)
        return EntryOutcome::done;
    *error = errno;
    unlinkat(toDir, to, 0); // back to the one name it had
    return EntryOutcome::failed;
}

} // namespace

bool isEntryName(const char *name) {
    return name[0] != '\0' && std::strchr(name, '/') == nullptr && std::strcmp(name, ".") != 0 &&
           std::strcmp(name, "..") != 0;
}

EntryOutcome moveNoReplace(int fromDir, const char *from, int toDir, const char *to, int *error) {
    *error = 0;
    if (renameat2(fromDir, from, toDir, to, RENAME_NOREPLACE) == 0)
        return EntryOutcome::done;
    // EINVAL and ENOSYS: the file system (or kernel) has no exclusive rename.
    if (errno != EINVAL && errno != ENOSYS)
        return failWith(error);
    return linkThenUnlink(fromDir, from, toDir, to, error);
}

EntryOutcome renameEntry(int dirfd, const char *from, const char *to, const EntryId &seen,
                         int *error) {
    *error = 0;
    if (!isEntryName(to))
        return EntryOutcome::notName;
    if (!isSameEntry(dirfd, from, seen))
        return EntryOutcome::changed;
    return moveNoReplace(dirfd, from, dirfd, to, error);
}

EntryOutcome makeDirectory(int dirfd, const char *name, int *error) {
    *error = 0;
    if (!isEntryName(name))
        return EntryOutcome::notName;
    if (mkdirat(dirfd, name, 0777) == 0)
        return EntryOutcome::done;
    return failWith(error);
}

EntryOutcome deleteEntry(int dirfd, const char *name, const EntryId &seen, int *error) {
    *error = 0;
    if (!isEntryName(name))
        return EntryOutcome::notName;
    if (!isSameEntry(dirfd, name, seen))
        return EntryOutcome::changed;
    struct stat st {};
    if (fstatat(dirfd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return failWith(error);
    if (unlinkat(dirfd, name, S_ISDIR(st.st_mode) ? AT_REMOVEDIR : 0) == 0)
        return EntryOutcome::done;
    *error = errno;
    return EntryOutcome::failed;
}
