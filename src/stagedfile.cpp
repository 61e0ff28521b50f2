// Staged files: a new file filled unnamed (or under a temporary name) in
// the directory it is meant for and put in place only when complete, the
// walk to that directory under the protected-links rule, and the block copy
// that keeps holes. The copy file, the paste and the save all go through it.

#include "stagedfile.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <utility>

#include "paths.h"

namespace {

constexpr size_t copyBlock = 1 << 20;

// Copies up to length bytes (all there is, for a negative length) from the
// descriptors' offsets by read and write; an early end of the source is not
// a failure. A read that would block (EAGAIN on a descriptor left
// non-blocking) is a failure like any other: the bytes after it were never seen.
bool copyThroughBuffer(int fromFd, int toFd, off_t length) {
    std::unique_ptr<char[]> block(new char[copyBlock]);
    int interrupted = 0;
    while (length != 0) {
        if (isFileWorkStopped())
            return false;
        const size_t want =
            length < 0 ? copyBlock : static_cast<size_t>(std::min<off_t>(length, copyBlock));
        const ssize_t got = read(fromFd, block.get(), want);
        if (got < 0 && isRetriedAfterInterrupt(interrupted))
            continue;
        if (got < 0)
            return false;
        if (got == 0)
            return true;
        interrupted = 0;
        if (!writeAll(toFd, block.get(), static_cast<size_t>(got)))
            return false;
        if (length > 0)
            length -= got;
    }
    return true;
}

bool isKernelCopyUnsupported(int error) {
    return error == EXDEV || error == ENOSYS || error == EINVAL || error == EOPNOTSUPP ||
           error == EBADF;
}

// Copies length bytes at offset from one file to the same offset of another.
// Returns the offset just past the last byte copied (offset + length unless
// the source ended early), or -1 on a failure.
off_t copyRange(int fromFd, int toFd, off_t offset, off_t length) {
    loff_t in = offset;
    loff_t out = offset;
    bool copiedAny = false;
    int interrupted = 0;
    while (length > 0) {
        if (isFileWorkStopped())
            return -1;
        const size_t chunk = static_cast<size_t>(std::min<off_t>(length, copyBlock * 16));
        const ssize_t moved = copy_file_range(fromFd, &in, toFd, &out, chunk, 0);
        if (moved > 0) {
            copiedAny = true;
            interrupted = 0;
            length -= moved;
            continue;
        }
        if (moved == 0)
            return out; // the source ended early: it shrank, or says more than it holds
        if (isRetriedAfterInterrupt(interrupted))
            continue;
        if (copiedAny || !isKernelCopyUnsupported(errno))
            return -1;
        // Kernels and file systems that cannot copy for us: do it by hand.
        if (lseek(fromFd, in, SEEK_SET) != in || lseek(toFd, out, SEEK_SET) != out ||
            !copyThroughBuffer(fromFd, toFd, length))
            return -1;
        return lseek(toFd, 0, SEEK_CUR);
    }
    return out;
}

} // namespace

bool copyFileData(int fromFd, int toFd) {
    bool copiedAny = false;
    int interrupted = 0;
    for (;;) {
        if (isFileWorkStopped())
            return false;
        const ssize_t moved = copy_file_range(fromFd, nullptr, toFd, nullptr, copyBlock * 16, 0);
        if (moved > 0) {
            copiedAny = true;
            interrupted = 0;
            continue;
        }
        if (moved == 0)
            return true;
        if (isRetriedAfterInterrupt(interrupted))
            continue;
        // Kernels and file systems that cannot copy for us: do it by hand.
        if (!copiedAny && isKernelCopyUnsupported(errno))
            return copyThroughBuffer(fromFd, toFd, -1);
        return false;
    }
}

// Holes are found with SEEK_DATA and SEEK_HOLE and left as holes: only the
// data regions are copied, and the length is set at the end.
bool copySparseFile(int fromFd, int toFd) {
    struct stat st {};
    if (fstat(fromFd, &st) != 0)
        return false;
    if (isReadToItsEnd(fromFd, st))
        return lseek(fromFd, 0, SEEK_SET) == 0 && lseek(toFd, 0, SEEK_SET) == 0 &&
               copyThroughBuffer(fromFd, toFd, -1);
    off_t pos = 0;
    for (;;) {
        const off_t data = lseek(fromFd, pos, SEEK_DATA);
        if (data < 0 && errno == ENXIO)
            break; // only a hole, or nothing, from pos to the end
        if (data < 0) {
            // No hole lookup here: the plain copy of everything from pos.
            return (errno == EINVAL || errno == EOPNOTSUPP) &&
                   lseek(fromFd, pos, SEEK_SET) == pos && lseek(toFd, pos, SEEK_SET) == pos &&
                   copyFileData(fromFd, toFd);
        }
        const off_t hole = lseek(fromFd, data, SEEK_HOLE);
        if (hole < 0 || hole <= data)
            return false;
        const off_t end = copyRange(fromFd, toFd, data, hole - data);
        if (end < 0)
            return false;
        // A file that ends before its data region does (one that shrank, or
        // a kernel file whose size says more than it holds) ends here: no
        // zeros are added after what it gave.
        if (end < hole)
            return true;
        pos = hole;
    }
    struct stat from {};
    struct stat to {};
    if (fstat(fromFd, &from) != 0 || fstat(toFd, &to) != 0)
        return false;
    return to.st_size >= from.st_size || ftruncate(toFd, from.st_size) == 0;
}

// ---- Writing relative to a directory ----

namespace {

constexpr int maxLinkHops = 40;
constexpr int tempNameTries = 100;
constexpr const char *tempPrefix = ".dirpad-";

// The kernel's rule for protected symbolic links, applied whatever the
// system's setting: in a sticky world-writable directory a link is followed
// only when it belongs to the user or to the directory's owner.
bool mayFollowLink(int dirFd, const struct stat &link) {
    struct stat dir {};
    if (fstat(dirFd, &dir) != 0)
        return false;
    const bool shared = (dir.st_mode & S_ISVTX) != 0 && (dir.st_mode & S_IWOTH) != 0;
    return !shared || link.st_uid == geteuid() || link.st_uid == dir.st_uid;
}

// Reads the link name in dirFd into out (pathCapacity bytes).
bool readLinkAt(int dirFd, const char *name, char *out) {
    const ssize_t n = readlinkat(dirFd, name, out, pathCapacity);
    if (n <= 0 || n >= pathCapacity)
        return false;
    out[n] = '\0';
    return true;
}

// Opens the directory that path names (relative ones from at) one name at
// a time, each link on the way checked by the protected-links rule; hops
// counts the links followed, across the nested walks of link contents.
FdHandle walkToDirectory(int at, const char *path, int &hops) {
    FdHandle dir(openat(at, path[0] == '/' ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
    const char *from = path;
    while (dir.fd >= 0 && *from != '\0') {
        while (*from == '/')
            ++from;
        const char *end = std::strchr(from, '/');
        const size_t len = end == nullptr ? std::strlen(from) : static_cast<size_t>(end - from);
        if (len == 0)
            break;
        char name[nameCapacity];
        if (len >= sizeof name)
            return FdHandle();
        std::memcpy(name, from, len);
        name[len] = '\0';
        from += len;
        struct stat st {};
        if (fstatat(dir.fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            return FdHandle();
        if (!S_ISLNK(st.st_mode)) {
            dir = FdHandle(openat(dir.fd, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            continue;
        }
        char link[pathCapacity];
        if (++hops > maxLinkHops || !mayFollowLink(dir.fd, st) || !readLinkAt(dir.fd, name, link))
            return FdHandle();
        dir = walkToDirectory(dir.fd, link, hops);
    }
    return dir;
}

} // namespace

bool openParent(int at, const char *path, Target &out, LinkRule rule, int *hops) {
    const char *slash = std::strrchr(path, '/');
    const char *name = slash == nullptr ? path : slash + 1;
    const size_t nameLen = std::strlen(name);
    if (nameLen == 0 || nameLen >= static_cast<size_t>(nameCapacity))
        return false;
    char dir[pathCapacity] = ".";
    if (slash != nullptr) {
        const size_t dirLen = slash == path ? 1 : static_cast<size_t>(slash - path);
        if (dirLen >= sizeof dir)
            return false;
        std::memcpy(dir, path, dirLen);
        dir[dirLen] = '\0';
    }
    int ownHops = 0;
    FdHandle dirFd = rule == LinkRule::guarded
                         ? walkToDirectory(at, dir, hops != nullptr ? *hops : ownHops)
                         : FdHandle(openat(at, dir, O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (dirFd.fd < 0)
        return false;
    out.dir = std::move(dirFd);
    std::memcpy(out.name, name, nameLen + 1);
    return true;
}

bool resolveTarget(const char *path, Target &out) {
    int hops = 0;
    if (!openParent(AT_FDCWD, path, out, LinkRule::guarded, &hops))
        return false;
    while (hops <= maxLinkHops) {
        struct stat st {};
        if (fstatat(out.dir.fd, out.name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(st.st_mode))
            return true;
        char link[pathCapacity];
        if (++hops > maxLinkHops || !mayFollowLink(out.dir.fd, st) ||
            !readLinkAt(out.dir.fd, out.name, link))
            return false;
        // A relative link is taken from the link's own directory.
        Target next;
        if (!openParent(out.dir.fd, link, next, LinkRule::guarded, &hops))
            return false;
        out = std::move(next);
    }
    return false;
}

namespace {

// A name no other file has yet, made of prefix and random letters.
void pickTempName(char *name, const char *prefix) {
    static constexpr char letters[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    unsigned char noise[8] = {};
    if (getrandom(noise, sizeof noise, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof noise)) {
        const unsigned long mix = static_cast<unsigned long>(getpid()) ^
                                  static_cast<unsigned long>(time(nullptr)) ^
                                  reinterpret_cast<uintptr_t>(name);
        std::memcpy(noise, &mix, std::min(sizeof mix, sizeof noise));
    }
    const size_t prefixLen = std::strlen(prefix);
    std::memcpy(name, prefix, prefixLen);
    for (size_t i = 0; i < sizeof noise; ++i)
        name[prefixLen + i] = letters[noise[i] % (sizeof letters - 1)];
    name[prefixLen + sizeof noise] = '\0';
}

bool isTmpfileUnsupported(int error) {
    return error == EOPNOTSUPP || error == EISDIR || error == EINVAL || error == ENOENT;
}

// Links the open unnamed file under name in dirFd; errno as linkat's.
bool linkUnnamed(int fd, int dirFd, const char *name) {
    char self[64];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
    if (linkat(AT_FDCWD, self, dirFd, name, AT_SYMLINK_FOLLOW) == 0)
        return true;
    // Without /proc the descriptor itself, where the privilege allows it.
    return errno == ENOENT && linkat(fd, "", dirFd, name, AT_EMPTY_PATH) == 0;
}

// How takeTempName puts the staged file under its name.
enum class TempStep { create, link };

// Gives the staged file a temporary name no other file has, trying up to
// tempNameTries names: a new file created under it with mode (create), or
// the open unnamed file linked there (link). False with errno set by the
// failed step, EEXIST when every name tried was taken.
bool takeTempName(StagedFile &staged, TempStep step, mode_t mode) {
    for (int tries = 0; tries < tempNameTries; ++tries) {
        pickTempName(staged.temp, tempPrefix);
        if (step == TempStep::create)
            staged.file = FdHandle(openat(
                staged.dir, staged.temp, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
        const bool taken = step == TempStep::create
                               ? staged.file.fd >= 0
                               : linkUnnamed(staged.file.fd, staged.dir, staged.temp);
        if (taken) {
            staged.named = true;
            return true;
        }
        if (errno != EEXIST)
            return false;
    }
    return false;
}

// Gives an unnamed staged file its temporary name.
bool nameStaged(StagedFile &staged) {
    if (staged.named)
        return true;
    return takeTempName(staged, TempStep::link, 0);
}

} // namespace

StagedFile::~StagedFile() {
    if (named)
        unlinkat(dir, temp, 0);
}

bool createStaged(StagedFile &staged, int dirFd, mode_t mode) {
    staged.dir = dirFd;
    staged.file = FdHandle(openat(dirFd, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, mode));
    if (staged.file.fd >= 0)
        return true;
    if (!isTmpfileUnsupported(errno))
        return false;
    return takeTempName(staged, TempStep::create, mode);
}

bool renameStagedOver(StagedFile &staged, const char *name) {
    if (!nameStaged(staged) || !closeChecked(staged.file))
        return false;
    if (renameat(staged.dir, staged.temp, staged.dir, name) != 0)
        return false;
    staged.named = false;
    return true;
}

Placed placeStagedAsNew(StagedFile &staged, const char *name) {
    if (!staged.named) {
        if (!linkUnnamed(staged.file.fd, staged.dir, name))
            return errno == EEXIST ? Placed::nameTaken : Placed::failed;
        if (closeChecked(staged.file))
            return Placed::done;
        unlinkat(staged.dir, name, 0);
        return Placed::failed;
    }
    if (!closeChecked(staged.file))
        return Placed::failed;
    if (renameat2(staged.dir, staged.temp, staged.dir, name, RENAME_NOREPLACE) == 0) {
        staged.named = false;
        return Placed::done;
    }
    if (errno == EEXIST)
        return Placed::nameTaken;
    if (errno != EINVAL && errno != ENOSYS)
        return Placed::failed;
    // No exclusive rename here: a hard link fails on an existing name.
    if (linkat(staged.dir, staged.temp, staged.dir, name, 0) == 0)
        return Placed::done; // the temporary name goes with the staged file
    if (errno == EEXIST)
        return Placed::nameTaken;
    return errno == EPERM || errno == EOPNOTSUPP || errno == EMLINK ? Placed::noHardLinks
                                                                    : Placed::failed;
}
