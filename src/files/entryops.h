// Changes to one entry of a directory, made relative to the directory's
// descriptor: a rename that never replaces a file, a new directory, a
// removal for ever. Each says what happened; the caller tells the user.
#pragma once

#include "files/entryid.h"

// What an entry operation came to.
enum class EntryOutcome {
    done,        // made as asked
    exists,      // the name asked for is taken
    changed,     // the name no longer names the entry that was seen
    notName,     // the name asked for is empty, holds "/", or is "." or ".."
    cannotGuard, // the file system can rename only in a way that could replace a file
    failed,      // the system refused; the error says why
};

// True for a name an entry can have in a directory: not empty, no "/",
// neither "." nor "..".
bool isEntryName(const char *name);
// Renames from to to within the directory open as dirfd, never over an
// existing name: an exclusive rename, else a hard link and an unlink, else
// a refusal (cannotGuard). from must still name the entry seen. *error
// holds errno for failed.
EntryOutcome renameEntry(int dirfd, const char *from, const char *to, const EntryId &seen,
                         int *error);
// Moves the entry from in fromDir to the name to in toDir, never over an
// existing name, as renameEntry does; no identity is checked.
EntryOutcome moveNoReplace(int fromDir, const char *from, int toDir, const char *to, int *error);
// Makes the directory name in dirfd (mode 0777 less the umask).
EntryOutcome makeDirectory(int dirfd, const char *name, int *error);
// Removes name from dirfd for ever: a file or link, or an empty directory
// (a full one fails with ENOTEMPTY). name must still name the entry seen.
EntryOutcome deleteEntry(int dirfd, const char *name, const EntryId &seen, int *error);
