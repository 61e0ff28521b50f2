// The shared trash: finding the home trash or a top-directory trash for an
// entry, the exclusive info file and the move into files/, and the move
// back. Directories the trash needs are made with mode 0700.

#include "files/trash.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace {

constexpr const char *infoSuffix = ".trashinfo";
constexpr int maxTries = 100000; // names NAME.2 ... tried before giving up

// The mount a file lies on: its mount id where the system gives one (a
// rename cannot cross mounts, even of one device), else its device.
struct MountId {
    unsigned long long id = 0;
    bool byMount = false;
    bool known = false;
};

MountId mountOf(int dirfd, const char *name) {
    MountId m;
    struct statx sx {};
    if (statx(dirfd, name, AT_NO_AUTOMOUNT | (name[0] == '\0' ? AT_EMPTY_PATH : 0), STATX_MNT_ID,
              &sx) != 0)
        return m;
    m.byMount = (sx.stx_mask & STATX_MNT_ID) != 0;
    m.id = m.byMount ? sx.stx_mnt_id
                     : (static_cast<unsigned long long>(sx.stx_dev_major) << 32) | sx.stx_dev_minor;
    m.known = true;
    return m;
}

bool isSameMount(const MountId &a, const MountId &b) {
    return a.known && b.known && a.byMount == b.byMount && a.id == b.id;
}

// The directory dirfd's path as the system knows it, else fallback.
void directoryPath(int dirfd, const char *fallback, char *out, size_t capacity) {
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", dirfd);
    const ssize_t n = readlink(link, out, capacity - 1);
    if (n > 0 && out[0] == '/' && static_cast<size_t>(n) < capacity - 1) {
        out[n] = '\0';
        return;
    }
    size_t len = strnlen(fallback, capacity - 1);
    std::memcpy(out, fallback, len);
    out[len] = '\0';
    while (len > 1 && out[len - 1] == '/')
        out[--len] = '\0';
}

// The home trash's path, or false when neither $XDG_DATA_HOME (absolute)
// nor $HOME gives one.
bool homeTrashPath(char *out, size_t capacity) {
    const char *data = std::getenv("XDG_DATA_HOME");
    int n = -1;
    if (data != nullptr && data[0] == '/')
        n = std::snprintf(out, capacity, "%s/Trash", data);
    else if (const char *home = std::getenv("HOME"); home != nullptr && home[0] == '/')
        n = std::snprintf(out, capacity, "%s/.local/share/Trash", home);
    return n > 0 && static_cast<size_t>(n) < capacity;
}

// The mount of the nearest existing directory on the way to path.
MountId mountOfNearest(const char *path) {
    char at[pathCapacity];
    std::snprintf(at, sizeof at, "%s", path);
    for (;;) {
        const MountId m = mountOf(AT_FDCWD, at);
        if (m.known)
            return m;
        char *slash = std::strrchr(at, '/');
        if (slash == nullptr || slash == at)
            return mountOf(AT_FDCWD, "/");
        *slash = '\0';
    }
}

// Makes the directory name in dirfd (mode 0700) when missing, noting its
// path, base/name, in spot so that it can be taken away again.
void makeNoted(int dirfd, const char *base, const char *name, TrashSpot &spot) {
    if (mkdirat(dirfd, name, 0700) == 0)
        spot.made.push_back(std::string(base) + "/" + name);
}

// Makes every missing directory of an absolute path, mode 0700, noted.
void makeDirs(const char *path, TrashSpot &spot) {
    char at[pathCapacity];
    std::snprintf(at, sizeof at, "%s", path);
    for (char *p = at + 1;; ++p) {
        if (*p != '/' && *p != '\0')
            continue;
        const char end = *p;
        *p = '\0';
        if (mkdir(at, 0700) == 0)
            spot.made.emplace_back(at);
        *p = end;
        if (end == '\0')
            return;
    }
}

// A directory named name in dirfd, never through a link; -1 when not one.
int openOwnDir(int dirfd, const char *name) {
    return openat(dirfd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// True when the trash directory held by trash, at path, has (or now has)
// its files/ and info/ directories, neither a link.
bool hasTrashDirs(int trash, const char *path, TrashSpot &spot) {
    for (const char *sub : {"files", "info"}) {
        makeNoted(trash, path, sub, spot);
        const FdHandle dir(openOwnDir(trash, sub));
        if (dir.fd < 0)
            return false;
    }
    return true;
}

bool isOwnDirectory(int fd) {
    struct stat st {};
    return fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid();
}

bool findHomeTrash(const MountId &mount, TrashSpot &spot) {
    char path[pathCapacity];
    if (!homeTrashPath(path, sizeof path) || !isSameMount(mountOfNearest(path), mount))
        return false;
    makeDirs(path, spot);
    FdHandle dir(open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.fd < 0 || !isSameMount(mountOf(dir.fd, ""), mount) || !hasTrashDirs(dir.fd, path, spot))
        return false;
    spot.dir = std::move(dir);
    spot.topdir[0] = '\0';
    spot.isHome = true;
    return true;
}

// The top directory of the mount that the directory at path lies on.
void findTopDir(const char *path, const MountId &mount, char *top, size_t capacity) {
    std::snprintf(top, capacity, "%s", path);
    while (std::strcmp(top, "/") != 0) {
        char parent[pathCapacity];
        std::snprintf(parent, sizeof parent, "%s", top);
        char *slash = std::strrchr(parent, '/');
        if (slash == nullptr)
            return;
        slash[slash == parent ? 1 : 0] = '\0';
        if (!isSameMount(mountOf(AT_FDCWD, parent), mount))
            return;
        std::snprintf(top, capacity, "%s", parent);
    }
}

// $topdir/.Trash/UID, where $topdir/.Trash is a sticky directory, not a link.
FdHandle openSharedTrash(int topfd, const char *uid, TrashSpot &spot, std::string &path) {
    struct stat st {};
    if (fstatat(topfd, ".Trash", &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode) ||
        (st.st_mode & S_ISVTX) == 0)
        return FdHandle();
    const FdHandle shared(openOwnDir(topfd, ".Trash"));
    if (shared.fd < 0)
        return FdHandle();
    const std::string base = std::string(spot.topdir) + "/.Trash";
    makeNoted(shared.fd, base.c_str(), uid, spot);
    path = base + "/" + uid;
    FdHandle mine(openOwnDir(shared.fd, uid));
    if (mine.fd < 0 || !isOwnDirectory(mine.fd))
        return FdHandle();
    return mine;
}

// $topdir/.Trash-UID, made when missing; only the user's own directory.
FdHandle openOwnTrash(int topfd, const char *uid, TrashSpot &spot, std::string &path) {
    char name[64];
    std::snprintf(name, sizeof name, ".Trash-%s", uid);
    makeNoted(topfd, spot.topdir, name, spot);
    path = std::string(spot.topdir) + "/" + name;
    FdHandle mine(openOwnDir(topfd, name));
    if (mine.fd < 0 || !isOwnDirectory(mine.fd))
        return FdHandle();
    return mine;
}

bool findTopTrash(int dirfd, const MountId &mount, TrashSpot &spot) {
    char path[pathCapacity];
    directoryPath(dirfd, "/", path, sizeof path);
    findTopDir(path, mount, spot.topdir, sizeof spot.topdir);
    const FdHandle top(open(spot.topdir, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (top.fd < 0 || !isSameMount(mountOf(top.fd, ""), mount))
        return false;
    char uid[32];
    std::snprintf(uid, sizeof uid, "%u", static_cast<unsigned>(geteuid()));
    std::string trashPath;
    FdHandle trash = openSharedTrash(top.fd, uid, spot, trashPath);
    if (trash.fd < 0 || !hasTrashDirs(trash.fd, trashPath.c_str(), spot))
        trash = openOwnTrash(top.fd, uid, spot, trashPath);
    if (trash.fd < 0 || !hasTrashDirs(trash.fd, trashPath.c_str(), spot))
        return false;
    spot.dir = std::move(trash);
    spot.isHome = false;
    return true;
}

// Path= for the entry: absolute for the home trash, else below the top
// directory; false when it cannot be formed.
bool formInfoPath(const TrashSpot &spot, int dirfd, const char *dirPath, const char *name,
                  char *out, size_t capacity) {
    char dir[pathCapacity];
    directoryPath(dirfd, dirPath, dir, sizeof dir);
    char full[pathCapacity];
    const int n = std::snprintf(full, sizeof full, "%s%s%s", dir,
                                std::strcmp(dir, "/") == 0 ? "" : "/", name);
    if (n < 0 || static_cast<size_t>(n) >= sizeof full)
        return false;
    const char *path = full;
    if (!spot.isHome) {
        const size_t top = std::strlen(spot.topdir);
        if (std::strcmp(spot.topdir, "/") == 0)
            path = full + 1;
        else if (std::strncmp(full, spot.topdir, top) == 0 && full[top] == '/')
            path = full + top + 1;
        else
            return false;
    }
    return encodeTrashPath(path, out, capacity);
}

// Writes the info file's text into the descriptor; false on a failure.
bool writeInfo(int fd, const char *encodedPath) {
    char date[32];
    const time_t now = std::time(nullptr);
    struct tm local {};
    if (localtime_r(&now, &local) == nullptr ||
        std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local) == 0)
        return false;
    char text[pathCapacity * 3 + 128];
    const int n = std::snprintf(text, sizeof text, "[Trash Info]\nPath=%s\nDeletionDate=%s\n",
                                encodedPath, date);
    return n > 0 && static_cast<size_t>(n) < sizeof text &&
           writeAll(fd, text, static_cast<size_t>(n));
}

// The move into files/ under trashName, never over a name there; EEXIST
// when taken.
bool moveIntoFiles(int dirfd, const char *name, int files, const char *trashName) {
    if (renameat2(dirfd, name, files, trashName, RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // No exclusive rename here: the trash is the user's own, so a look
    // first is enough to keep what it holds.
    struct stat st {};
    if (fstatat(files, trashName, &st, AT_SYMLINK_NOFOLLOW) == 0) {
        errno = EEXIST;
        return false;
    }
    return renameat(dirfd, name, files, trashName) == 0;
}

// One try under trashName: the info file made exclusively and written,
// then the move. 1 done, 0 the name is taken (try the next), -1 failed.
int tryTrashName(int dirfd, const char *name, int info, int files, const char *trashName,
                 const char *encodedPath) {
    char infoName[entryNameMax + 16];
    std::snprintf(infoName, sizeof infoName, "%s%s", trashName, infoSuffix);
    FdHandle file(
        openat(info, infoName, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (file.fd < 0)
        return errno == EEXIST ? 0 : -1;
    if (!writeInfo(file.fd, encodedPath) || !closeChecked(file)) {
        const int error = errno;
        unlinkat(info, infoName, 0);
        errno = error;
        return -1;
    }
    if (moveIntoFiles(dirfd, name, files, trashName))
        return 1;
    const int error = errno;
    unlinkat(info, infoName, 0);
    errno = error;
    return error == EEXIST ? 0 : -1;
}

} // namespace

TrashPlace findTrash(int dirfd, TrashSpot &spot) {
    struct statvfs fs {};
    if (fstatvfs(dirfd, &fs) == 0 && (fs.f_flag & ST_RDONLY) != 0)
        return TrashPlace::readOnly;
    const MountId mount = mountOf(dirfd, "");
    if (!mount.known)
        return TrashPlace::noTrash;
    if (findHomeTrash(mount, spot) || findTopTrash(dirfd, mount, spot))
        return TrashPlace::found;
    return TrashPlace::noTrash;
}

TrashOutcome trashEntry(int dirfd, const char *dirPath, const char *name, const EntryId &seen,
                        const TrashSpot &spot, TrashedEntry *moved, int *error) {
    *error = 0;
    if (!isEntryName(name) || !isSameEntry(dirfd, name, seen))
        return TrashOutcome::changed;
    char encoded[pathCapacity * 3];
    const FdHandle info(openOwnDir(spot.dir.fd, "info"));
    const FdHandle files(openOwnDir(spot.dir.fd, "files"));
    if (info.fd < 0 || files.fd < 0) {
        *error = errno;
        return TrashOutcome::failed;
    }
    if (!formInfoPath(spot, dirfd, dirPath, name, encoded, sizeof encoded)) {
        *error = ENAMETOOLONG;
        return TrashOutcome::failed;
    }
    char trashName[entryNameMax + 1];
    for (int n = 1; n <= maxTries; ++n) {
        if (!formTrashName(name, n, trashName, sizeof trashName))
            break;
        const int tried = tryTrashName(dirfd, name, info.fd, files.fd, trashName, encoded);
        if (tried < 0) {
            *error = errno;
            return TrashOutcome::failed;
        }
        if (tried == 0)
            continue;
        moved->fromDir = FdHandle(fcntl(dirfd, F_DUPFD_CLOEXEC, 0));
        moved->trashDir = FdHandle(fcntl(spot.dir.fd, F_DUPFD_CLOEXEC, 0));
        std::snprintf(moved->name, sizeof moved->name, "%s", name);
        std::snprintf(moved->trashName, sizeof moved->trashName, "%s", trashName);
        moved->held = moved->fromDir.fd >= 0 && moved->trashDir.fd >= 0;
        return TrashOutcome::trashed;
    }
    *error = EEXIST;
    return TrashOutcome::failed;
}

void removeMadeDirs(TrashSpot &spot) {
    for (auto made = spot.made.rbegin(); made != spot.made.rend(); ++made)
        rmdir(made->c_str()); // only while empty: what came meanwhile stays
    spot.made.clear();
}

EntryOutcome restoreTrashed(TrashedEntry &moved, int *error) {
    *error = 0;
    const FdHandle files(openOwnDir(moved.trashDir.fd, "files"));
    if (files.fd < 0) {
        *error = errno;
        return EntryOutcome::failed;
    }
    const EntryOutcome outcome =
        moveNoReplace(files.fd, moved.trashName, moved.fromDir.fd, moved.name, error);
    if (outcome != EntryOutcome::done)
        return outcome;
    if (const FdHandle info(openOwnDir(moved.trashDir.fd, "info")); info.fd >= 0) {
        char infoName[entryNameMax + 16];
        std::snprintf(infoName, sizeof infoName, "%s%s", moved.trashName, infoSuffix);
        unlinkat(info.fd, infoName, 0);
    }
    moved.held = false;
    return EntryOutcome::done;
}

bool formTrashName(const char *name, int n, char *out, size_t capacity) {
    char suffix[16] = "";
    if (n > 1)
        std::snprintf(suffix, sizeof suffix, ".%d", n);
    const size_t room = entryNameMax - std::strlen(infoSuffix) - std::strlen(suffix);
    size_t keep = std::strlen(name);
    if (keep > room) {
        keep = room;
        // Never inside a UTF-8 sequence: back over its tail (three bytes at
        // most) to the byte that starts it; bytes that start none are cut anywhere.
        size_t back = 0;
        while (back < 3 && back < keep &&
               (static_cast<unsigned char>(name[keep - back]) & 0xC0) == 0x80)
            ++back;
        if (back < keep && (static_cast<unsigned char>(name[keep - back]) & 0xC0) == 0xC0)
            keep -= back;
    }
    const int written =
        std::snprintf(out, capacity, "%.*s%s", static_cast<int>(keep), name, suffix);
    return written > 0 && static_cast<size_t>(written) < capacity;
}

bool encodeTrashPath(const char *path, char *out, size_t capacity) {
    static constexpr char hex[] = "0123456789ABCDEF";
    size_t at = 0;
    for (const char *p = path; *p != '\0'; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        const bool kept = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                          (c >= '0' && c <= '9') || std::strchr("-._~/", c) != nullptr;
        const size_t need = kept ? 1 : 3;
        if (at + need >= capacity)
            return false;
        if (kept) {
            out[at++] = static_cast<char>(c);
        } else {
            out[at++] = '%';
            out[at++] = hex[c >> 4];
            out[at++] = hex[c & 0x0F];
        }
    }
    if (at >= capacity)
        return false;
    out[at] = '\0';
    return true;
}
