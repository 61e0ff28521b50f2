// The identity of a directory entry as the listing saw it, taken relative
// to the directory's descriptor without following a link, so that an act
// on a name can tell whether the name still names that file.
#pragma once

#include <sys/types.h>

#include <cstdint>

// Which file a name in a directory named when it was looked at.
struct EntryId {
    dev_t device = 0;        // the file system it lies on
    ino_t inode = 0;         // its inode there
    int64_t changeSec = 0;   // change time, seconds
    uint32_t changeNsec = 0; // change time, nanoseconds
    int64_t birthSec = 0;    // birth time, seconds, where the file system gives it
    uint32_t birthNsec = 0;  // birth time, nanoseconds
    bool hasBirth = false;   // the birth time was given
    bool known = false;      // false: the name could not be looked at
};

// Looks at name in the directory open as dirfd, its link not followed;
// known stays false when it cannot be looked at.
EntryId takeEntryId(int dirfd, const char *name);
// True when name in dirfd names the file seen: the same device, inode and
// change time, and the same birth time where both looks had one. False for
// an unknown seen or a name that cannot be looked at now.
bool isSameEntry(int dirfd, const char *name, const EntryId &seen);
