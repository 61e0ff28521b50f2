// File-system helpers: path tests and edits, the paged directory listing,
// bounded path joins, checked file copies and the copy temp file, and the
// editor's load and safe save. Failures fold into results; nothing is reported.

#include "fileman.h"

#include "viewsearch.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <linux/magic.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <utility>

namespace {

constexpr int arrayStep = 100;

// Slot count of the name array; it only grows.
int global_arr_size = arrayStep;

struct DirCloser {
    void operator()(DIR *dir) const { closedir(dir); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

bool isDotOrDotDot(const char *name) {
    return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0;
}

} // namespace

bool fileExists(const char *path) {
    return access(path, F_OK) == 0;
}

// One stat answers both questions: it fails exactly where the existence test
// fails, and a path that vanished in between counts as a file.
bool isFile(const char *path) {
    struct stat st {};
    if (stat(path, &st) != 0)
        return true;
    return S_ISREG(st.st_mode);
}

bool isDirectory(const char *path) {
    struct stat st {};
    return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

bool addSlash(char *path, int capacity) {
    const size_t len = std::strlen(path);
    if (len == 0 || path[len - 1] == '/')
        return true;
    if (len + 2 > static_cast<size_t>(capacity))
        return false;
    path[len] = '/';
    path[len + 1] = '\0';
    return true;
}

bool cutToExistingDirectory(char *path) {
    const size_t len = std::strlen(path);
    if (len == 0 || path[len - 1] != '/' || fileExists(path))
        return false;
    while (std::strcmp(path, "/") != 0 && !(fileExists(path) && !isFile(path))) {
        char *end = path + std::strlen(path) - 1; // the trailing "/"
        while (end > path && *(end - 1) != '/')
            --end;
        *end = '\0';
    }
    return true;
}

void removeDirFromPath(char *path) {
    const int wanted = isFile(path) ? 1 : 2;
    const int len = static_cast<int>(std::strlen(path));
    int cut = 0;
    int seen = 0;
    for (int i = len - 1; i >= 0; --i) {
        if (path[i] == '/' && ++seen == wanted) {
            cut = i;
            break;
        }
    }
    if (len > cut + 1)
        path[cut + 1] = '\0';
}

int findFileCount(const char *path) {
    DirHandle dir(opendir(path));
    if (!dir)
        return 0;
    int count = 0;
    while (const dirent *entry = readdir(dir.get())) {
        if (!isDotOrDotDot(entry->d_name))
            ++count;
    }
    return count;
}

namespace {

// A match and the raw places of the entries one and rows before it.
struct FoundAt {
    EntryPlace place;
    int oneBefore = -1;
    int rowsBefore = -1;
};

} // namespace

EntryFind findEntry(const char *path, const SearchPattern &pattern, int pageSkip, int row,
                    bool forward, int rows) {
    EntryFind f;
    DirHandle dir(opendir(path));
    if (!dir)
        return f;
    rows = std::max(rows, 1);
    // The raw places of the last rows + 1 entries, in a ring.
    std::vector<int> ring(static_cast<size_t>(rows) + 1, -1);
    const auto rawBack = [&](int ordinal, int back) {
        return ordinal >= back ? ring[static_cast<size_t>((ordinal - back) % (rows + 1))] : -1;
    };
    FoundAt first;  // the first match of all
    FoundAt before; // the last match before the start entry
    FoundAt after;  // the first match after it
    FoundAt last;   // the last match of all
    int onPage = 0; // entries passed on the start entry's page
    for (int raw = 0; const dirent *entry = readdir(dir.get()); ++raw) {
        if (isDotOrDotDot(entry->d_name))
            continue;
        const EntryPlace here{raw, f.count++};
        ring[static_cast<size_t>(here.ordinal % (rows + 1))] = raw;
        if (raw >= pageSkip && f.pageFirst < 0)
            f.pageFirst = here.ordinal;
        if (raw >= pageSkip && onPage++ == row)
            f.current = here;
        if (findInBytes(entry->d_name, std::strlen(entry->d_name), pattern) < 0)
            continue;
        const FoundAt at{here, rawBack(here.ordinal, 1), rawBack(here.ordinal, rows)};
        if (first.place.raw < 0)
            first = at;
        last = at;
        if (f.current.raw < 0)
            before = at;
        else if (here.ordinal > f.current.ordinal && after.place.raw < 0)
            after = at;
    }
    const FoundAt &match =
        forward ? (after.place.raw >= 0 ? after : first) : (before.place.raw >= 0 ? before : last);
    f.match = match.place;
    f.rawOneBefore = match.oneBefore;
    f.rawRowsBefore = match.rowsBefore;
    return f;
}

int lastPageSkip(const char *path, int rows, int *count) {
    *count = 0;
    DirHandle dir(opendir(path));
    if (!dir || rows <= 0)
        return 0;
    // The raw places of the last rows entries, in a ring.
    std::vector<int> ring(static_cast<size_t>(rows), 0);
    for (int raw = 0; const dirent *entry = readdir(dir.get()); ++raw) {
        if (!isDotOrDotDot(entry->d_name))
            ring[static_cast<size_t>((*count)++ % rows)] = raw;
    }
    return *count <= rows ? 0 : ring[static_cast<size_t>(*count % rows)];
}

NameArray newNameArray() {
    return NameArray(static_cast<size_t>(global_arr_size));
}

void addFiles(const char *path, NameArray &fileList, int skip, int limit) {
    for (std::string &slot : fileList)
        slot.clear();
    if (fileList.size() < static_cast<size_t>(global_arr_size))
        fileList.resize(static_cast<size_t>(global_arr_size));
    DirHandle dir(opendir(path));
    if (!dir)
        return;
    for (int i = 0; i < skip; ++i) {
        if (readdir(dir.get()) == nullptr)
            return;
    }
    int stored = 0;
    try {
        while (const dirent *entry = readdir(dir.get())) {
            if (stored >= limit)
                break;
            if (!isDotOrDotDot(entry->d_name)) {
                fileList[static_cast<size_t>(stored)] = entry->d_name;
                ++stored;
            }
            if (stored == global_arr_size) {
                fileList.resize(static_cast<size_t>(global_arr_size + arrayStep));
                global_arr_size += arrayStep;
            }
        }
    } catch (const std::bad_alloc &) {
        // Out of memory: the page ends with the names stored so far and
        // still has an empty slot after them.
        if (stored == global_arr_size)
            fileList[static_cast<size_t>(--stored)].clear();
    }
}

bool joinPath(char *out, int capacity, const char *head, const char *tail) {
    const size_t headLen = std::strlen(head);
    const size_t tailLen = std::strlen(tail);
    if (capacity <= 0 || headLen + tailLen > static_cast<size_t>(capacity) - 1)
        return false;
    std::memmove(out, head, headLen);
    std::memcpy(out + headLen, tail, tailLen);
    out[headLen + tailLen] = '\0';
    return true;
}

void resolveDots(char *path) {
    if (path[0] != '/')
        return;
    // Rebuild in place: the result is never longer than the input.
    const size_t len = std::strlen(path);
    // A path that ends in "/." or "/.." names a directory: it keeps a slash.
    const bool endsInDots =
        (len >= 2 && path[len - 1] == '.' && path[len - 2] == '/') ||
        (len >= 3 && path[len - 1] == '.' && path[len - 2] == '.' && path[len - 3] == '/');
    size_t out = 0; // bytes kept, path[0..out) is the resolved prefix
    size_t i = 0;
    while (i < len) {
        // path[i] is '/': copy it, then look at the segment after it.
        path[out++] = '/';
        ++i;
        size_t end = i;
        while (end < len && path[end] != '/')
            ++end;
        const size_t segLen = end - i;
        if (segLen == 1 && path[i] == '.') {
            --out; // drop "/." : the next slash (if any) takes its place
            i = end;
            continue;
        }
        if (segLen == 2 && path[i] == '.' && path[i + 1] == '.') {
            --out;
            // Back over empty segments, then over the named one before them.
            while (out > 0 && path[out - 1] == '/')
                --out;
            while (out > 0 && path[out - 1] != '/')
                --out;
            if (out > 0)
                --out; // its leading slash; it is written again below
            i = end;
            continue;
        }
        std::memmove(path + out, path + i, segLen);
        out += segLen;
        i = end;
    }
    if (out == 0)
        path[out++] = '/';
    if (endsInDots && path[out - 1] != '/')
        path[out++] = '/';
    path[out] = '\0';
}

bool formStartPath(char *out, int capacity, const char *arg, const char *cwd) {
    bool fits = false;
    if (arg == nullptr)
        fits = joinPath(out, capacity, "/", "");
    else if (arg[0] == '/')
        fits = joinPath(out, capacity, arg, "");
    else if (cwd == nullptr || cwd[0] != '/')
        return false;
    else if (std::strcmp(arg, ".") == 0 || std::strncmp(arg, "./", 2) == 0)
        fits = joinPath(out, capacity, cwd, arg + 1);
    else
        fits = joinPath(out, capacity, cwd, "/") && joinPath(out, capacity, out, arg);
    if (!fits)
        return false;
    resolveDots(out);
    return true;
}

namespace {

// A write-open that could meet a FIFO uses O_NONBLOCK; this makes the
// writes after it plain blocking ones again (a terminal may be slow).
void clearNonBlocking(int fd) {
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
}

} // namespace

FdHandle::~FdHandle() {
    if (fd >= 0)
        close(fd);
}

FdHandle &FdHandle::operator=(FdHandle &&other) noexcept {
    if (this != &other) {
        if (fd >= 0)
            close(fd);
        fd = other.release();
    }
    return *this;
}

int FdHandle::release() noexcept {
    return std::exchange(fd, -1);
}

FdHandle openRegularForRead(const char *path, struct stat *seen) {
    // O_NOCTTY: a terminal named here must not become the controlling one.
    // O_NONBLOCK stays: a regular file whose read would block (some /proc,
    // tracefs or FUSE files) ends the read instead of hanging the program.
    FdHandle file(open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat st {};
    if (file.fd < 0 || fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode))
        return FdHandle();
    if (seen != nullptr)
        *seen = st;
    return file;
}

namespace {

constexpr size_t copyBlock = 1 << 20;

bool writeAll(int fd, const char *data, size_t size) {
    while (size > 0) {
        const ssize_t put = write(fd, data, size);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        data += put;
        size -= static_cast<size_t>(put);
    }
    return true;
}

// Closes the descriptor the handle holds; false when the close reports a
// failure (a delayed write error shows there).
bool closeChecked(FdHandle &file) {
    return close(file.release()) == 0;
}

// Copies up to length bytes (all there is, for a negative length) from the
// descriptors' offsets by read and write; an early end of the source is not
// a failure. A read that would block (EAGAIN on a descriptor left
// non-blocking) is a failure like any other: the bytes after it were never seen.
bool copyThroughBuffer(int fromFd, int toFd, off_t length) {
    std::unique_ptr<char[]> block(new char[copyBlock]);
    while (length != 0) {
        const size_t want =
            length < 0 ? copyBlock : static_cast<size_t>(std::min<off_t>(length, copyBlock));
        const ssize_t got = read(fromFd, block.get(), want);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        if (got == 0)
            return true;
        if (!writeAll(toFd, block.get(), static_cast<size_t>(got)))
            return false;
        if (length > 0)
            length -= got;
    }
    return true;
}

bool isSameFile(const struct stat &a, const struct stat &b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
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
    while (length > 0) {
        const size_t chunk = static_cast<size_t>(std::min<off_t>(length, copyBlock * 64));
        const ssize_t moved = copy_file_range(fromFd, &in, toFd, &out, chunk, 0);
        if (moved > 0) {
            copiedAny = true;
            length -= moved;
            continue;
        }
        if (moved == 0)
            return out; // the source ended early: it shrank, or says more than it holds
        if (errno == EINTR)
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
    for (;;) {
        const ssize_t moved = copy_file_range(fromFd, nullptr, toFd, nullptr, copyBlock * 64, 0);
        if (moved > 0) {
            copiedAny = true;
            continue;
        }
        if (moved == 0)
            return true;
        if (errno == EINTR)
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
constexpr int nameCapacity = NAME_MAX + 1;

// A directory held open and one name in it: where a file is saved or
// pasted. Working relative to the directory keeps every name short.
struct Target {
    FdHandle dir;                 // the directory (O_PATH)
    char name[nameCapacity] = {}; // the last name, no slash in it
};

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

// Whether the directory part of a path may pass through any link, or only
// through those the protected-links rule lets an open follow.
enum class LinkRule { any, guarded };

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

// Opens the directory part of path (relative ones taken from at) and keeps
// the last name. False for a path that ends in a slash or names no directory.
bool openParent(int at, const char *path, Target &out, LinkRule rule = LinkRule::any,
                int *hops = nullptr) {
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

// Follows symbolic links from path to the name that is no link (it may not
// exist), every link on the way, in the directories too, under the
// protected-links rule. False when a link may not be followed, the chain
// is too long or a name does not fit.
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

constexpr const char *tempPrefix = ".dirpad-";

// A new file being filled in a directory: unnamed where the file system
// allows it, else under a temporary name that goes with it.
struct StagedFile {
    FdHandle file;
    int dir = -1;                 // the directory it lives in
    char temp[nameCapacity] = {}; // its temporary name while named is set
    bool named = false;
    StagedFile() = default;
    StagedFile(const StagedFile &) = delete;
    StagedFile &operator=(const StagedFile &) = delete;
    ~StagedFile() {
        if (named)
            unlinkat(dir, temp, 0);
    }
};

bool isTmpfileUnsupported(int error) {
    return error == EOPNOTSUPP || error == EISDIR || error == EINVAL || error == ENOENT;
}

// Creates the staged file with mode (less the mask). False with errno set
// by the failed create.
bool createStaged(StagedFile &staged, int dirFd, mode_t mode) {
    staged.dir = dirFd;
    staged.file = FdHandle(openat(dirFd, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, mode));
    if (staged.file.fd >= 0)
        return true;
    if (!isTmpfileUnsupported(errno))
        return false;
    for (int tries = 0; tries < 100; ++tries) {
        pickTempName(staged.temp, tempPrefix);
        staged.file = FdHandle(
            openat(dirFd, staged.temp, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
        if (staged.file.fd >= 0) {
            staged.named = true;
            return true;
        }
        if (errno != EEXIST)
            return false;
    }
    return false;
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

// Gives an unnamed staged file its temporary name.
bool nameStaged(StagedFile &staged) {
    if (staged.named)
        return true;
    for (int tries = 0; tries < 100; ++tries) {
        pickTempName(staged.temp, tempPrefix);
        if (linkUnnamed(staged.file.fd, staged.dir, staged.temp)) {
            staged.named = true;
            return true;
        }
        if (errno != EEXIST)
            return false;
    }
    return false;
}

// Makes the staged file the one under name, replacing what is there.
// The file is closed, checked, on the way.
bool renameStagedOver(StagedFile &staged, const char *name) {
    if (!nameStaged(staged) || !closeChecked(staged.file))
        return false;
    if (renameat(staged.dir, staged.temp, staged.dir, name) != 0)
        return false;
    staged.named = false;
    return true;
}

enum class Placed { done, nameTaken, noHardLinks, failed };

// Puts the staged file under name, never over an existing one.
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

// ---- The copy file ----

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

// ---- Loading and saving the editor's text ----

LoadResult readOpenFileStart(int fd, char *buffer, int capacity) {
    LoadResult got;
    while (got.length < capacity) {
        const ssize_t n = read(fd, buffer + got.length, static_cast<size_t>(capacity - got.length));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            got.whole = n == 0;
            return got;
        }
        got.length += static_cast<int>(n);
    }
    // Full: it is whole only if nothing follows.
    char extra = 0;
    ssize_t n = 0;
    while ((n = read(fd, &extra, 1)) < 0 && errno == EINTR) {
    }
    got.whole = n == 0;
    return got;
}

LoadResult readFileStart(const char *path, char *buffer, int capacity) {
    // A regular file that exists is known even where it cannot be opened:
    // a save must not replace what could not be read.
    struct stat named {};
    const bool exists = stat(path, &named) == 0 && S_ISREG(named.st_mode);
    const FdHandle file = openRegularForRead(path);
    struct stat st {};
    if (file.fd < 0 || fstat(file.fd, &st) != 0) {
        LoadResult got;
        if (exists)
            got.file = FileId{named.st_dev, named.st_ino, true};
        return got;
    }
    LoadResult got = readOpenFileStart(file.fd, buffer, capacity);
    got.opened = true;
    got.file = FileId{st.st_dev, st.st_ino, true};
    return got;
}

namespace {

enum class Replaced { done, failed, keepsIdentityInPlace };

bool writeBoth(int fd, std::string_view head, std::string_view tail) {
    return writeAll(fd, head.data(), head.size()) && writeAll(fd, tail.data(), tail.size());
}

mode_t currentUmask() {
    const mode_t mask = umask(0);
    umask(mask);
    return mask;
}

// Gives the new file the old file's owner, group and mode, or a new file's
// mode. False when the owner or group cannot be kept.
bool copyIdentity(int fd, const struct stat *old, bool &modeSet) {
    modeSet = false;
    if (old == nullptr) {
        modeSet = fchmod(fd, 0666 & ~currentUmask()) == 0;
        return true;
    }
    if ((old->st_uid != geteuid() || old->st_gid != getegid()) &&
        fchown(fd, old->st_uid, old->st_gid) != 0)
        return false;
    // After the owner: a change of owner clears the set-id bits.
    modeSet = fchmod(fd, old->st_mode & 07777) == 0;
    return true;
}

// The old file named by target, as a path that needs no room beyond its
// own name: through the descriptor of its directory.
void procPathOf(const Target &target, char *out, size_t capacity) {
    std::snprintf(out, capacity, "/proc/self/fd/%d/%s", target.dir.fd, target.name);
}

bool isNoAttributeSupport(int error) {
    return error == ENOTSUP || error == ENOSYS;
}

// Names in a list that listxattr returned (each ends in a NUL).
bool listHolds(const char *list, ssize_t size, const char *name) {
    for (const char *at = list; at < list + size; at += std::strlen(at) + 1)
        if (std::strcmp(at, name) == 0)
            return true;
    return false;
}

constexpr size_t attributeListCapacity = 64 * 1024; // the kernel's own limit
constexpr size_t attributeValueCapacity = 64 * 1024;

// Gives the new file exactly the old file's extended attributes, its ACL
// among them: each copied across, and each the new file got from the
// directory (an inherited default ACL) that the old one lacked removed.
// False when one cannot be read, set or removed.
bool copyExtendedAttributes(const Target &target, int newFd) {
    char oldPath[pathCapacity + nameCapacity + 32];
    procPathOf(target, oldPath, sizeof oldPath);
    std::unique_ptr<char[]> oldList(new char[attributeListCapacity]);
    ssize_t oldSize = llistxattr(oldPath, oldList.get(), attributeListCapacity);
    if (oldSize < 0 && !isNoAttributeSupport(errno))
        return false;
    oldSize = std::max<ssize_t>(oldSize, 0);
    std::unique_ptr<char[]> value(new char[attributeValueCapacity]);
    for (const char *name = oldList.get(); name < oldList.get() + oldSize;
         name += std::strlen(name) + 1) {
        const ssize_t length = lgetxattr(oldPath, name, value.get(), attributeValueCapacity);
        if (length < 0 || fsetxattr(newFd, name, value.get(), static_cast<size_t>(length), 0) != 0)
            return false;
    }
    std::unique_ptr<char[]> newList(new char[attributeListCapacity]);
    const ssize_t newSize = flistxattr(newFd, newList.get(), attributeListCapacity);
    if (newSize < 0)
        return isNoAttributeSupport(errno) && oldSize == 0;
    for (const char *name = newList.get(); name < newList.get() + newSize;
         name += std::strlen(name) + 1) {
        if (!listHolds(oldList.get(), oldSize, name) && fremovexattr(newFd, name) != 0)
            return false;
    }
    return true;
}

// Writes a new file in the target's directory and renames it over the
// target; old is the target's status, or null for a name that does not
// exist yet.
Replaced replaceViaTemp(const Target &target, std::string_view head, std::string_view tail,
                        const struct stat *old) {
    StagedFile staged;
    if (!createStaged(staged, target.dir.fd, 0600)) {
        // A directory closed to us: the old file can still be rewritten.
        const bool closed = errno == EACCES || errno == EPERM || errno == EROFS;
        return old != nullptr && closed ? Replaced::keepsIdentityInPlace : Replaced::failed;
    }
    if (!writeBoth(staged.file.fd, head, tail))
        return Replaced::failed;
    // After the bytes: a write may clear set-id bits and file capabilities.
    bool modeSet = false;
    if (!copyIdentity(staged.file.fd, old, modeSet) ||
        (old != nullptr && !copyExtendedAttributes(target, staged.file.fd)))
        return Replaced::keepsIdentityInPlace;
    if (!modeSet || fsync(staged.file.fd) != 0 || !renameStagedOver(staged, target.name))
        return Replaced::failed;
    // Make the rename itself durable; the file is in place either way.
    const FdHandle dirFd(openat(target.dir.fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dirFd.fd >= 0)
        fsync(dirFd.fd);
    return Replaced::done;
}

// Rewrites the file that old describes through its own inode.
bool writeInPlace(const Target &target, std::string_view head, std::string_view tail,
                  const struct stat &old) {
    // Non-blocking open: if a FIFO took the name meanwhile, this cannot hang.
    FdHandle file(openat(target.dir.fd, target.name,
                         O_WRONLY | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    if (file.fd < 0 || fstat(file.fd, &st) != 0 || !isSameFile(st, old))
        return false;
    clearNonBlocking(file.fd);
    const bool regular = S_ISREG(st.st_mode);
    const off_t length = static_cast<off_t>(head.size() + tail.size());
    // The room for the new text is taken before the first byte changes (its
    // whole length, as holes inside the old length need blocks too), so a
    // full disk refuses the save and leaves the file as it was: a reservation
    // that fails part-way may have kept blocks and raised the size, which
    // the cut back to the old size undoes. Where the file system cannot
    // reserve, the save goes ahead unguarded.
    if (regular && length > 0 && fallocate(file.fd, 0, 0, length) != 0 && errno != EOPNOTSUPP &&
        errno != ENOSYS) {
        const int error = errno;
        (void)!ftruncate(file.fd, st.st_size);
        errno = error;
        return false;
    }
    // Overwrite, then cut: never an empty file between the two.
    if (!writeBoth(file.fd, head, tail))
        return false;
    if (regular && ftruncate(file.fd, length) != 0)
        return false;
    // A device has nothing to flush; a regular file must reach the disk.
    if (regular && fsync(file.fd) != 0)
        return false;
    return closeChecked(file);
}

// True when the file may be opened for writing as it stands. The temp-file
// route writes through the directory, so without this it would replace a
// file that its owner made read-only.
bool isWritableFile(const Target &target) {
    const FdHandle file(openat(target.dir.fd, target.name,
                               O_WRONLY | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    return file.fd >= 0;
}

bool isKeptFile(const struct stat &st, const FileId &keep) {
    return keep.known && st.st_dev == keep.device && st.st_ino == keep.inode;
}

} // namespace

bool saveFileSafely(const char *path, std::string_view head, std::string_view tail,
                    const FileId &keep) {
    Target target;
    if (path[0] == '\0' || !resolveTarget(path, target))
        return false;
    struct stat st {};
    if (fstatat(target.dir.fd, target.name, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT && replaceViaTemp(target, head, tail, nullptr) == Replaced::done;
    if (isKeptFile(st, keep))
        return false;
    if (S_ISCHR(st.st_mode))
        return writeInPlace(target, head, tail, st);
    if (!S_ISREG(st.st_mode))
        return false;
    if (st.st_nlink > 1)
        return writeInPlace(target, head, tail, st);
    if (!isWritableFile(target))
        return false;
    switch (replaceViaTemp(target, head, tail, &st)) {
    case Replaced::done: return true;
    case Replaced::failed: return false;
    case Replaced::keepsIdentityInPlace: return writeInPlace(target, head, tail, st);
    }
    return false;
}

// ---- The viewer's reading ----

namespace {

// A line is never cut however long: the walk's pieces are this long, more
// than any file holds.
constexpr off_t viewPieceLimit = std::numeric_limits<off_t>::max() / 4;
constexpr long configfsMagic = 0x62656570; // not in the kernel's public header
// The length taken for a file whose size says nothing: reads find its end.
constexpr off_t unknownLength = std::numeric_limits<off_t>::max() / 2;

// Reads grow from the first block to the last, so a key that needs a
// screen's worth reads little and a long skip reads in large blocks.
constexpr size_t firstViewBlock = 1 << 14;
constexpr size_t viewBlock = 1 << 18;
char viewBuffer[viewBlock];

// Bytes read at offset into viewBuffer, at most want; 0 at the end of the
// file or on a failed read.
size_t readViewBlock(int fd, off_t offset, size_t want) {
    for (;;) {
        const ssize_t got = pread(fd, viewBuffer, want, offset);
        if (got >= 0)
            return static_cast<size_t>(got);
        if (errno != EINTR)
            return 0;
    }
}

// The first offset from `at` on that holds data: `at` itself inside data or
// where holes cannot be told, and `size` when only a hole follows.
off_t nextData(int fd, off_t at, off_t size) {
    if (size == unknownLength)
        return at; // holes tell nothing in such a file
    const off_t data = lseek(fd, at, SEEK_DATA);
    if (data >= at)
        return std::min(data, size);
    return errno == ENXIO ? size : at;
}

// Where a walk over lines stands: the offset reached, the lines still to
// pass, and the bytes of the current line's piece passed so far.
struct LineWalk {
    off_t at = 0;
    long left = 0;
    off_t piece = 0;
};

// Passes a hole of NUL bytes ending at data: every piece filled there is a line.
void passHole(LineWalk &w, off_t data) {
    const off_t filled = w.piece + (data - w.at);
    const off_t lines = filled / viewPieceLimit;
    if (lines >= w.left) {
        w.at += w.left * viewPieceLimit - w.piece;
        w.left = 0;
        w.piece = 0;
        return;
    }
    w.left -= static_cast<long>(lines);
    w.piece = filled % viewPieceLimit;
    w.at = data;
}

// Passes lines in the got bytes read at w.at.
void passBlock(LineWalk &w, size_t got) {
    size_t i = 0;
    while (i < got && w.left > 0) {
        const size_t span = static_cast<size_t>(
            std::min<off_t>(viewPieceLimit - w.piece, static_cast<off_t>(got - i)));
        const void *newline = std::memchr(viewBuffer + i, '\n', span);
        if (newline != nullptr) {
            i = static_cast<size_t>(static_cast<const char *>(newline) - viewBuffer) + 1;
        } else {
            i += span;
            w.piece += static_cast<off_t>(span);
            if (w.piece < viewPieceLimit)
                continue;
        }
        w.piece = 0;
        --w.left;
    }
    w.at += static_cast<off_t>(i);
}

// Offset after `count` lines from the line start `from`, or where the data
// ends (or a read failed) first; *left gets the lines not passed.
off_t skipViewLines(int fd, off_t from, long count, off_t size, long *left) {
    LineWalk w{from, count, 0};
    size_t want = firstViewBlock;
    while (w.left > 0 && w.at < size) {
        // A hole holds no newline; the first block is read as it is.
        const off_t data = want > firstViewBlock ? nextData(fd, w.at, size) : w.at;
        if (data > w.at) {
            passHole(w, data);
            continue;
        }
        const size_t got = readViewBlock(fd, w.at, want);
        if (got == 0)
            break;
        passBlock(w, got);
        want = std::min(want * 2, viewBlock);
    }
    *left = w.left;
    return w.at;
}

// Start of the line before the one at `at` (> 0): the last piece of the
// line that ends just before it, or the piece before when `at` starts a
// piece inside a long line.
off_t previousViewLine(int fd, off_t at) {
    char last = '\n';
    if (readViewBlock(fd, at - 1, 1) == 1)
        last = viewBuffer[0];
    if (last != '\n')
        return std::max<off_t>(at - viewPieceLimit, 0);
    // Back to the newline before the one that ends the line.
    off_t end = at - 1;
    off_t start = 0;
    size_t want = firstViewBlock;
    while (end > 0) {
        const off_t from = std::max<off_t>(end - static_cast<off_t>(want), 0);
        const size_t got = readViewBlock(fd, from, static_cast<size_t>(end - from));
        if (got < static_cast<size_t>(end - from))
            break;
        if (const void *nl = memrchr(viewBuffer, '\n', got)) {
            start = from + (static_cast<const char *>(nl) - viewBuffer) + 1;
            break;
        }
        end = from;
        want = std::min(want * 2, viewBlock);
    }
    return start + (at - 1 - start) / viewPieceLimit * viewPieceLimit;
}

bool isSameTime(const timespec &a, const timespec &b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// The byte before offset, or a newline at the file's start or on a failed read.
char byteBefore(int fd, off_t offset) {
    if (offset <= 0 || readViewBlock(fd, offset - 1, 1) != 1)
        return '\n';
    return viewBuffer[0];
}

// True while what place keeps still holds for the file as st shows it.
bool isPlaceValid(int fd, const ViewPlace &place, const struct stat &st, ViewFrame frame) {
    return place.known && place.device == st.st_dev && place.inode == st.st_ino &&
           place.size == st.st_size && isSameTime(place.modified, st.st_mtim) &&
           isSameTime(place.changed, st.st_ctim) && place.frameRows == frame.rows &&
           place.frameCols == frame.cols && byteBefore(fd, place.offset) == place.before;
}

void keepFile(ViewPlace &place, const struct stat &st, ViewFrame frame) {
    place = ViewPlace{};
    place.known = true;
    place.device = st.st_dev;
    place.inode = st.st_ino;
    place.size = st.st_size;
    place.modified = st.st_mtim;
    place.changed = st.st_ctim;
    place.frameRows = frame.rows;
    place.frameCols = frame.cols;
}

// Reaches line from the kept line: back a line at a time when that is
// nearer than the file's start, forward by skipping otherwise.
off_t walkFromPlace(int fd, ViewPlace &place, int line, off_t size, long *left) {
    *left = 0;
    if (line >= place.line)
        return skipViewLines(fd, place.offset, line - place.line, size, left);
    if (place.line - line >= line - 1)
        return skipViewLines(fd, 0, line - 1, size, left);
    off_t at = place.offset;
    for (int l = place.line; l > line && at > 0; --l)
        at = previousViewLine(fd, at);
    return at;
}

} // namespace

namespace {

// Takes the kept line forward to a mark the last look-ahead left at or
// before line, when one is nearer than the kept line.
void moveToMark(int fd, ViewPlace &place, const ViewMark &mark, int line) {
    if (mark.line > place.line && mark.line <= line && byteBefore(fd, mark.offset) == '\n') {
        place.line = mark.line;
        place.offset = mark.offset;
        place.before = '\n';
    }
}

// findViewLine, also giving the file's size as fstat saw it (0 when it failed).
off_t reachViewLine(int fd, ViewPlace &place, int line, ViewFrame frame, const struct stat *seen,
                    off_t *size) {
    line = std::max(line, 1);
    *size = 0;
    struct stat st {};
    if (seen != nullptr)
        st = *seen;
    else if (fstat(fd, &st) != 0)
        return 0;
    *size = st.st_size;
    if (isSizeUntrusted(fd, st)) {
        *size = unknownLength;
        place.known = false; // read again from the start at every key
    }
    if (!isPlaceValid(fd, place, st, frame))
        keepFile(place, st, frame);
    moveToMark(fd, place, place.next, line);
    moveToMark(fd, place, place.page, line);
    long left = 0;
    const off_t at = walkFromPlace(fd, place, line, *size, &left);
    if (left == 0 && line != place.line) {
        place.line = line;
        place.offset = at;
        place.before = byteBefore(fd, at);
    }
    return at;
}

// Counts the newlines of got bytes read at at, up to needed; notes the line
// starts it passes while no line so far was long enough to be cut in pieces.
void countAhead(ViewPlace &place, off_t at, size_t got, int needed, int *newlines,
                off_t *lineStart) {
    for (const char *p = viewBuffer; *newlines < needed;) {
        p = static_cast<const char *>(
            std::memchr(p, '\n', static_cast<size_t>(viewBuffer + got - p)));
        if (p == nullptr)
            return;
        ++p;
        const off_t next = at + (p - viewBuffer);
        if (*lineStart >= 0 && next - *lineStart > viewPieceLimit)
            *lineStart = -1; // lines from here on are no longer one read each
        ++*newlines;
        if (*lineStart >= 0) {
            *lineStart = next;
            const ViewMark mark{place.aheadLine + *newlines, next};
            if (*newlines == 1)
                place.next = mark;
            if (*newlines == needed)
                place.page = mark;
        }
    }
}

} // namespace

off_t findViewLine(int fd, ViewPlace &place, int line, ViewFrame frame, const struct stat *seen) {
    off_t size = 0;
    return reachViewLine(fd, place, line, frame, seen, &size);
}

bool isSizeUntrusted(int fd, const struct stat &st) {
    if (st.st_size == 0)
        return true;
    struct statfs fs {};
    if (fstatfs(fd, &fs) != 0)
        return false;
    switch (fs.f_type) {
    case PROC_SUPER_MAGIC:
    case SYSFS_MAGIC:
    case DEBUGFS_MAGIC:
    case TRACEFS_MAGIC:
    case configfsMagic: return true;
    default: return false;
    }
}

void keepViewLine(int fd, ViewPlace &place, int line, off_t offset, ViewFrame frame,
                  const struct stat *seen) {
    struct stat st {};
    if (seen != nullptr)
        st = *seen;
    else if (fstat(fd, &st) != 0)
        return;
    if (!isPlaceValid(fd, place, st, frame))
        keepFile(place, st, frame);
    place.line = std::max(line, 1);
    place.offset = offset;
    place.before = byteBefore(fd, offset);
    place.aheadKnown = false;
    place.next = ViewMark{};
    place.page = ViewMark{};
}

bool hasNewlinesAhead(int fd, ViewPlace &place, int line, int needed, ViewFrame frame,
                      const struct stat *seen) {
    off_t size = 0;
    const off_t start = reachViewLine(fd, place, line, frame, seen, &size);
    line = std::max(line, 1);
    if (place.aheadKnown && place.aheadLine == line && place.aheadNeeded == needed)
        return place.aheadFound;
    place.aheadLine = line;
    place.next = ViewMark{};
    place.page = ViewMark{};
    bool found = false;
    int newlines = 0;
    off_t lineStart = start;
    size_t want = firstViewBlock;
    for (off_t at = start; at < size;) {
        if (needed <= 0) {
            found = readViewBlock(fd, at, 1) == 1;
            break;
        }
        // A hole holds no newline; the first block is read as it is.
        if (want > firstViewBlock)
            at = nextData(fd, at, size);
        const size_t got = at < size ? readViewBlock(fd, at, want) : 0;
        if (got == 0)
            break;
        countAhead(place, at, got, needed, &newlines, &lineStart);
        if (newlines >= needed) {
            found = true;
            break;
        }
        at += static_cast<off_t>(got);
        want = std::min(want * 2, viewBlock);
    }
    place.aheadKnown = true;
    place.aheadNeeded = needed;
    place.aheadFound = found;
    return found;
}

namespace {

constexpr int recoveryNames = 1000; // .save, then .save.1 to .save.999

// Writes text into a new file named base, or base plus ".N" for the first
// N whose name is free. False when the directory refuses the file or a
// write fails; nothing is left behind then.
bool writeNewRecoveryFile(const std::string &base, std::string_view text) {
    for (int n = 0; n < recoveryNames; ++n) {
        const std::string name = n == 0 ? base : base + "." + std::to_string(n);
        FdHandle file(open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
        if (file.fd < 0 && errno == EEXIST)
            continue;
        if (file.fd < 0)
            return false;
        if (writeAll(file.fd, text.data(), text.size()) && closeChecked(file))
            return true;
        unlink(name.c_str());
        return false;
    }
    return false;
}

} // namespace

bool writeRecoveryFile(const char *path, std::string_view text) {
    const size_t len = std::strlen(path);
    if (len > 0 && path[len - 1] != '/' && writeNewRecoveryFile(std::string(path) + ".save", text))
        return true;
    const char *home = std::getenv("HOME");
    if (home == nullptr || home[0] == '\0')
        return false;
    return writeNewRecoveryFile(std::string(home) + "/dirpad.save", text);
}
