// Staged files: a new file filled unnamed (or under a temporary name) in
// the directory it is meant for and put in place only when complete, the
// walk to that directory under the protected-links rule, and the block copy
// that keeps holes. The copy file, the paste and the save all go through it.

#include "files/stagedfile.h"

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
#include <utility>

#include "files/paths.h"

namespace {

constexpr size_t readBlock = 1 << 20;          // a block copied by read and write
constexpr size_t kernelBlock = readBlock * 16; // a block the kernel copies for us

// The bytes a step may move: a block, or less where the copy's watcher
// asked for shorter steps on a slow file system.
size_t stepBytes(const BlockCopy &copy, size_t block) {
    return copy.stepLimit > 0 ? std::min(copy.stepLimit, block) : block;
}

bool isKernelCopyUnsupported(int error) {
    return error == EXDEV || error == ENOSYS || error == EINVAL || error == EOPNOTSUPP ||
           error == EBADF;
}

// Counts moved bytes as copied; in a data region they move its next byte on.
void advance(BlockCopy &copy, ssize_t moved) {
    copy.done += moved;
    if (copy.keepsHoles) {
        copy.at += moved;
        if (copy.at >= copy.regionEnd)
            copy.regionEnd = -1;
    }
}

// One block of at most want bytes by read and write, from the descriptors'
// offsets. An early end of the source ends the copy without failing. A read
// that would block (EAGAIN on a descriptor left non-blocking) is a failure
// like any other: the bytes after it were never seen.
CopyStep readNextBlock(BlockCopy &copy, size_t want) {
    if (!copy.block)
        copy.block.reset(new char[readBlock]);
    const ssize_t got = readSome(copy.fromFd, copy.block.get(), std::min(want, readBlock));
    if (got < 0)
        return CopyStep::failed;
    if (got == 0)
        return CopyStep::done;
    if (!writeAll(copy.toFd, copy.block.get(), static_cast<size_t>(got)))
        return CopyStep::failed;
    advance(copy, got);
    return CopyStep::more;
}

// One block of at most want bytes copied by the kernel: in a data region at
// its offset in both files, else from the descriptors' offsets. Where the
// kernel cannot copy these files before it copied anything, the step copies
// nothing and the rest goes by read and write.
CopyStep kernelNextBlock(BlockCopy &copy, size_t want) {
    int interrupted = 0;
    for (;;) {
        loff_t in = copy.at;
        loff_t out = copy.at;
        const ssize_t moved =
            copy.keepsHoles ? copy_file_range(copy.fromFd, &in, copy.toFd, &out, want, 0)
                            : copy_file_range(copy.fromFd, nullptr, copy.toFd, nullptr, want, 0);
        if (moved > 0) {
            copy.isKernelCopying = true;
            advance(copy, moved);
            return CopyStep::more;
        }
        if (moved == 0)
            return CopyStep::done; // the source ended early: it shrank, or says more than it holds
        if (isRetriedAfterInterrupt(interrupted))
            continue;
        if (copy.isKernelCopying || !isKernelCopyUnsupported(errno))
            return CopyStep::failed;
        copy.byKernel = false;
        return CopyStep::more;
    }
}

// Sets the new file's length to the source's, for a hole at the end.
bool setLength(const BlockCopy &copy) {
    struct stat from {};
    struct stat to {};
    if (fstat(copy.fromFd, &from) != 0 || fstat(copy.toFd, &to) != 0)
        return false;
    return to.st_size >= from.st_size || ftruncate(copy.toFd, from.st_size) == 0;
}

// Finds the next data region from at (more), or finds none and sets the
// length (done). Where the file system cannot tell holes, the rest is
// copied whole from at, as a plain copy.
CopyStep openNextRegion(BlockCopy &copy) {
    const off_t data = lseek(copy.fromFd, copy.at, SEEK_DATA);
    if (data < 0 && errno == ENXIO)
        return setLength(copy) ? CopyStep::done : CopyStep::failed; // only a hole, or nothing
    if (data < 0) {
        if ((errno != EINVAL && errno != EOPNOTSUPP) ||
            lseek(copy.fromFd, copy.at, SEEK_SET) != copy.at ||
            lseek(copy.toFd, copy.at, SEEK_SET) != copy.at)
            return CopyStep::failed;
        copy.keepsHoles = false;
        return CopyStep::more;
    }
    const off_t hole = lseek(copy.fromFd, data, SEEK_HOLE);
    if (hole < 0 || hole <= data)
        return CopyStep::failed;
    // A hole passed counts as copied, so the share done keeps pace.
    copy.done += data - copy.at;
    copy.at = data;
    copy.regionEnd = hole;
    copy.isKernelCopying = false;
    return CopyStep::more;
}

// The next block of the open data region.
CopyStep copyRegionBlock(BlockCopy &copy) {
    const off_t left = copy.regionEnd - copy.at;
    if (copy.byKernel)
        return kernelNextBlock(
            copy, static_cast<size_t>(std::min<off_t>(left, stepBytes(copy, kernelBlock))));
    if (lseek(copy.fromFd, copy.at, SEEK_SET) != copy.at ||
        lseek(copy.toFd, copy.at, SEEK_SET) != copy.at)
        return CopyStep::failed;
    return readNextBlock(copy,
                         static_cast<size_t>(std::min<off_t>(left, stepBytes(copy, readBlock))));
}

} // namespace

bool startBlockCopy(BlockCopy &copy, int fromFd, int toFd) {
    copy = BlockCopy{};
    copy.fromFd = fromFd;
    copy.toFd = toFd;
    struct stat st {};
    if (fstat(fromFd, &st) != 0)
        return false;
    if (isReadToItsEnd(fromFd, st)) {
        // Its size and holes say nothing: read and written to its end.
        copy.byKernel = false;
        return lseek(fromFd, 0, SEEK_SET) == 0 && lseek(toFd, 0, SEEK_SET) == 0;
    }
    copy.keepsHoles = true;
    copy.total = st.st_size;
    return true;
}

CopyStep copyNextBlock(BlockCopy &copy) {
    if (isFileWorkStopped())
        return CopyStep::failed;
    if (copy.keepsHoles && copy.regionEnd < 0) {
        const CopyStep found = openNextRegion(copy);
        if (found != CopyStep::more)
            return found;
    }
    if (copy.keepsHoles)
        return copyRegionBlock(copy);
    return copy.byKernel ? kernelNextBlock(copy, stepBytes(copy, kernelBlock))
                         : readNextBlock(copy, stepBytes(copy, readBlock));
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
    if (nameLen == 0 || nameLen >= static_cast<size_t>(nameCapacity)) {
        errno = nameLen == 0 ? EISDIR : ENAMETOOLONG;
        return false;
    }
    char dir[pathCapacity] = ".";
    if (slash != nullptr) {
        const size_t dirLen = slash == path ? 1 : static_cast<size_t>(slash - path);
        if (dirLen >= sizeof dir) {
            errno = ENAMETOOLONG;
            return false;
        }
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
