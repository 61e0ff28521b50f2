// The identity of a directory entry, taken with statx relative to the
// directory's descriptor, its link not followed, and compared again later.

#include "files/entryid.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

EntryId takeEntryId(int dirfd, const char *name) {
    EntryId id;
    struct statx sx {};
    // The mask asks for what is compared; the device and inode always come.
    if (statx(dirfd, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT,
              STATX_INO | STATX_CTIME | STATX_BTIME, &sx) != 0)
        return id;
    id.device = makedev(sx.stx_dev_major, sx.stx_dev_minor);
    id.inode = static_cast<ino_t>(sx.stx_ino);
    id.changeSec = sx.stx_ctime.tv_sec;
    id.changeNsec = sx.stx_ctime.tv_nsec;
    id.hasBirth = (sx.stx_mask & STATX_BTIME) != 0;
    if (id.hasBirth) {
        id.birthSec = sx.stx_btime.tv_sec;
        id.birthNsec = sx.stx_btime.tv_nsec;
    }
    id.known = true;
    return id;
}

bool isSameEntry(int dirfd, const char *name, const EntryId &seen) {
    if (!seen.known)
        return false;
    const EntryId now = takeEntryId(dirfd, name);
    if (!now.known || now.device != seen.device || now.inode != seen.inode ||
        now.changeSec != seen.changeSec || now.changeNsec != seen.changeNsec)
        return false;
    return !(now.hasBirth && seen.hasBirth) ||
           (now.birthSec == seen.birthSec && now.birthNsec == seen.birthNsec);
}
