// File-system helpers: path tests and edits, the paged directory listing,
// bounded path joins, checked file copies and the copy temp file, and the
// editor's load and safe save. Failures fold into results; nothing is reported.

#include "fileman.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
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

// Opens that could meet a FIFO use O_NONBLOCK; this makes later transfers
// on the descriptor plain blocking ones again.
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

FdHandle openRegularForRead(const char *path) {
    // O_NOCTTY: a terminal named here must not become the controlling one.
    FdHandle file(open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat st {};
    if (file.fd < 0 || fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode))
        return FdHandle();
    // Regular files ignore O_NONBLOCK, but blocking reads are the plain case.
    clearNonBlocking(file.fd);
    return file;
}

FileHandle openRegularStream(const char *path) {
    FdHandle file = openRegularForRead(path);
    if (file.fd < 0)
        return FileHandle();
    FileHandle stream(fdopen(file.fd, "r"));
    if (stream)
        file.release(); // the stream owns it now
    return stream;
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

bool copyThroughBuffer(int fromFd, int toFd) {
    std::unique_ptr<char[]> block(new char[copyBlock]);
    for (;;) {
        const ssize_t got = read(fromFd, block.get(), copyBlock);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        if (got == 0)
            return true;
        if (!writeAll(toFd, block.get(), static_cast<size_t>(got)))
            return false;
    }
}

// The temp file is only ever ours: a regular file of this user, one link.
bool isOwnPrivateFile(int fd) {
    struct stat st {};
    return fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() && st.st_nlink == 1;
}

bool isSameFile(const struct stat &a, const struct stat &b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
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
        if (!copiedAny && (errno == EXDEV || errno == ENOSYS || errno == EINVAL ||
                           errno == EOPNOTSUPP || errno == EBADF))
            return copyThroughBuffer(fromFd, toFd);
        return false;
    }
}

// Emptying a file and writing it again makes ext4 push the new data to
// disk when the file is closed (its guard for files replaced through a
// truncation), which costs as much again as the copy; overwriting and then
// cutting off the old tail does not.
bool replaceFileData(int fromFd, int toFd) {
    if (lseek(toFd, 0, SEEK_SET) != 0 || !copyFileData(fromFd, toFd))
        return false;
    const off_t end = lseek(toFd, 0, SEEK_CUR);
    return end >= 0 && ftruncate(toFd, end) == 0;
}

FdHandle openCopyTempForWrite() {
    FdHandle temp(open(copyTempPath,
                       O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600));
    if (temp.fd < 0 || !isOwnPrivateFile(temp.fd))
        return FdHandle();
    if (fchmod(temp.fd, 0600) != 0)
        return FdHandle();
    return temp;
}

FdHandle openCopyTempForRead() {
    FdHandle temp(open(copyTempPath, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (temp.fd < 0 || !isOwnPrivateFile(temp.fd))
        return FdHandle();
    return temp;
}

bool isSameFile(int fd1, int fd2) {
    struct stat st1 {};
    struct stat st2 {};
    return fstat(fd1, &st1) == 0 && fstat(fd2, &st2) == 0 && isSameFile(st1, st2);
}

CopyOutcome copyToTemp(const char *source, CopyRecord &copy) {
    const FdHandle from = openRegularForRead(source);
    if (from.fd < 0)
        return CopyOutcome::noSource;
    const FdHandle temp = openCopyTempForWrite();
    struct stat st {};
    if (temp.fd < 0 || fstat(temp.fd, &st) != 0)
        return CopyOutcome::noTemp;
    // The temp file itself (reached through a link) already holds its bytes;
    // emptying it would lose them.
    if (!isSameFile(from.fd, temp.fd)) {
        copy.file = FileId{};
        if (!replaceFileData(from.fd, temp.fd))
            return CopyOutcome::failed;
    }
    joinPath(copy.path, pathCapacity, copyTempPath, "");
    copy.file = FileId{st.st_dev, st.st_ino, true};
    return CopyOutcome::copied;
}

PasteOutcome pasteFromTemp(const CopyRecord &copy, const char *dest) {
    if (!copy.file.known)
        return PasteOutcome::noCopy;
    const FdHandle temp = openCopyTempForRead();
    struct stat st {};
    if (temp.fd < 0 || fstat(temp.fd, &st) != 0)
        return PasteOutcome::noCopy;
    FdHandle out(open(dest, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (out.fd < 0)
        return PasteOutcome::refused;
    const bool copied = copyFileData(temp.fd, out.fd);
    const bool closed = closeChecked(out);
    if (copied && closed)
        return PasteOutcome::pasted;
    unlink(dest);
    return PasteOutcome::failed;
}

// ---- Loading and saving the editor's text ----

LoadResult readFileStart(const char *path, char *buffer, int capacity) {
    LoadResult got;
    const FdHandle file = openRegularForRead(path);
    struct stat st {};
    if (file.fd < 0 || fstat(file.fd, &st) != 0)
        return got;
    got.opened = true;
    got.file = FileId{st.st_dev, st.st_ino, true};
    while (got.length < capacity) {
        const ssize_t n =
            read(file.fd, buffer + got.length, static_cast<size_t>(capacity - got.length));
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
    while ((n = read(file.fd, &extra, 1)) < 0 && errno == EINTR) {
    }
    got.whole = n == 0;
    return got;
}

namespace {

constexpr int maxLinkHops = 40;
constexpr const char *tempPattern = ".dirpad-save-XXXXXX";

enum class Replaced { done, failed, keepsIdentityInPlace };

// Length of the directory part of path, its last slash included.
size_t dirPartLength(const char *path) {
    const char *slash = std::strrchr(path, '/');
    return slash == nullptr ? 0 : static_cast<size_t>(slash - path) + 1;
}

// Follows symbolic links from path to the name that is no link (it may not
// exist). False when the chain is too long or a name does not fit.
bool resolveLinks(const char *path, char *out, int capacity) {
    if (!joinPath(out, capacity, path, ""))
        return false;
    for (int hop = 0; hop < maxLinkHops; ++hop) {
        struct stat st {};
        if (lstat(out, &st) != 0 || !S_ISLNK(st.st_mode))
            return true;
        char link[pathCapacity];
        const ssize_t n = readlink(out, link, sizeof link - 1);
        if (n < 0)
            return false;
        link[n] = '\0';
        if (link[0] == '/') {
            if (!joinPath(out, capacity, link, ""))
                return false;
            continue;
        }
        // A relative link is taken from the link's own directory.
        const size_t dirLen = dirPartLength(out);
        if (dirLen + static_cast<size_t>(n) > static_cast<size_t>(capacity) - 1)
            return false;
        std::memcpy(out + dirLen, link, static_cast<size_t>(n) + 1);
    }
    return false;
}

bool writeBoth(int fd, std::string_view head, std::string_view tail) {
    return writeAll(fd, head.data(), head.size()) && writeAll(fd, tail.data(), tail.size());
}

mode_t currentUmask() {
    const mode_t mask = umask(0);
    umask(mask);
    return mask;
}

// Removes the temp file on every way out unless it was renamed into place.
struct TempName {
    char name[pathCapacity] = {};
    bool live = false; // the name exists on disk and is ours
    TempName() = default;
    TempName(const TempName &) = delete;
    TempName &operator=(const TempName &) = delete;
    ~TempName() {
        if (live)
            unlink(name);
    }
};

// Gives the temp file the old file's owner, group and mode, or a new file's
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

// Writes a temp file beside target and renames it over target; old is the
// target's status, or null for a name that does not exist yet.
Replaced replaceViaTemp(const char *target, std::string_view head, std::string_view tail,
                        const struct stat *old) {
    TempName temp;
    const size_t dirLen = dirPartLength(target);
    const size_t patternLen = std::strlen(tempPattern);
    if (dirLen + patternLen > sizeof temp.name - 1)
        return Replaced::failed;
    std::memcpy(temp.name, target, dirLen);
    std::memcpy(temp.name + dirLen, tempPattern, patternLen + 1);
    FdHandle file(mkostemp(temp.name, O_CLOEXEC));
    if (file.fd < 0) {
        // A directory closed to us: the old file can still be rewritten.
        const bool closed = errno == EACCES || errno == EPERM;
        return old != nullptr && closed ? Replaced::keepsIdentityInPlace : Replaced::failed;
    }
    temp.live = true;
    bool modeSet = false;
    if (!copyIdentity(file.fd, old, modeSet))
        return Replaced::keepsIdentityInPlace;
    if (!modeSet || !writeBoth(file.fd, head, tail) || fsync(file.fd) != 0 || !closeChecked(file))
        return Replaced::failed;
    if (rename(temp.name, target) != 0)
        return Replaced::failed;
    temp.live = false;
    // Make the rename itself durable; the file is in place either way.
    char dir[pathCapacity] = ".";
    if (dirLen > 0) {
        std::memcpy(dir, target, dirLen);
        dir[dirLen] = '\0';
    }
    const FdHandle dirFd(open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dirFd.fd >= 0)
        fsync(dirFd.fd);
    return Replaced::done;
}

// Rewrites the file that old describes through its own inode.
bool writeInPlace(const char *target, std::string_view head, std::string_view tail,
                  const struct stat &old) {
    // Non-blocking open: if a FIFO took the name meanwhile, this cannot hang.
    FdHandle file(open(target, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    struct stat st {};
    if (file.fd < 0 || fstat(file.fd, &st) != 0 || !isSameFile(st, old))
        return false;
    clearNonBlocking(file.fd);
    const bool regular = S_ISREG(st.st_mode);
    if (regular && ftruncate(file.fd, 0) != 0)
        return false;
    if (!writeBoth(file.fd, head, tail))
        return false;
    // A device has nothing to flush; a regular file must reach the disk.
    if (regular && fsync(file.fd) != 0)
        return false;
    return closeChecked(file);
}

// True when the file may be opened for writing as it stands. The temp-file
// route writes through the directory, so without this it would replace a
// file that its owner made read-only.
bool isWritableFile(const char *target) {
    const FdHandle file(open(target, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    return file.fd >= 0;
}

bool isKeptFile(const struct stat &st, const FileId &keep) {
    return keep.known && st.st_dev == keep.device && st.st_ino == keep.inode;
}

} // namespace

bool saveFileSafely(const char *path, std::string_view head, std::string_view tail,
                    const FileId &keep) {
    char target[pathCapacity];
    if (path[0] == '\0' || !resolveLinks(path, target, sizeof target))
        return false;
    struct stat st {};
    if (lstat(target, &st) != 0)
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

// Reads grow from the first block to the last, so a key that needs a
// screen's worth reads little and a long skip reads in large blocks.
constexpr size_t firstViewBlock = 1 << 14;
constexpr size_t viewBlock = 1 << 20;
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
        const off_t data = nextData(fd, w.at, size);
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

off_t findViewLine(int fd, ViewPlace &place, int line, ViewFrame frame) {
    line = std::max(line, 1);
    struct stat st {};
    if (fstat(fd, &st) != 0)
        return 0;
    if (!isPlaceValid(fd, place, st, frame))
        keepFile(place, st, frame);
    long left = 0;
    const off_t at = walkFromPlace(fd, place, line, st.st_size, &left);
    if (left == 0 && line != place.line) {
        place.line = line;
        place.offset = at;
        place.before = byteBefore(fd, at);
    }
    return at;
}

bool hasNewlinesAhead(int fd, ViewPlace &place, int line, int needed, ViewFrame frame) {
    const off_t start = findViewLine(fd, place, line, frame);
    if (place.aheadKnown && place.aheadLine == line && place.aheadNeeded == needed)
        return place.aheadFound;
    struct stat st {};
    const off_t size = fstat(fd, &st) == 0 ? st.st_size : 0;
    bool found = false;
    int newlines = 0;
    size_t want = firstViewBlock;
    for (off_t at = start; at < size;) {
        if (needed <= 0) {
            found = readViewBlock(fd, at, 1) == 1;
            break;
        }
        at = nextData(fd, at, size);
        const size_t got = at < size ? readViewBlock(fd, at, want) : 0;
        if (got == 0)
            break;
        for (const char *p = viewBuffer; newlines < needed;) {
            p = static_cast<const char *>(
                std::memchr(p, '\n', static_cast<size_t>(viewBuffer + got - p)));
            if (p == nullptr)
                break;
            ++newlines;
            ++p;
        }
        if (newlines >= needed) {
            found = true;
            break;
        }
        at += static_cast<off_t>(got);
        want = std::min(want * 2, viewBlock);
    }
    place.aheadKnown = true;
    place.aheadLine = line;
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
