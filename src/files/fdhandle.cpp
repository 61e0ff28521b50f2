// Open descriptors held safely: the handle, retried reads, whole writes,
// the checked close and the never-blocking open of a regular file; the one
// retry rule for interrupted calls, with its stop flag (isStopAsked, set
// from a signal handler), and the rule for files whose size cannot be trusted.

#include "files/fdhandle.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <utility>

namespace {

// Writes go in blocks of this size, so that a request to stop is seen between them.
constexpr size_t writeBlock = 1 << 20;

// Set from a signal handler: the file work in progress stops at its next
// block or interrupted call.
volatile sig_atomic_t isStopAsked = 0;

} // namespace

void stopFileWork() {
    isStopAsked = 1;
}

void resumeFileWork() {
    isStopAsked = 0;
}

bool isFileWorkStopped() {
    return isStopAsked != 0;
}

bool isRetriedAfterInterrupt(int &tries) {
    if (errno != EINTR || isFileWorkStopped())
        return false;
    return ++tries < interruptRetries;
}

// The file system's type, 0 when it cannot be told.
long fileSystemType(int fd) {
    struct statfs fs {};
    return fstatfs(fd, &fs) == 0 ? static_cast<long>(fs.f_type) : 0;
}

// Size 0 says nothing of what these hold, and some give fewer bytes than
// their size: procfs, sysfs, debugfs, tracefs and configfs.
bool isOnSizelessFileSystem(int fd) {
    constexpr long procfs = 0x9fa0;
    constexpr long sysfs = 0x62656572;
    constexpr long debugfs = 0x64626720;
    constexpr long tracefs = 0x74726163;
    constexpr long configfs = 0x62656570;
    const long type = fileSystemType(fd);
    return type == procfs || type == sysfs || type == debugfs || type == tracefs ||
           type == configfs;
}

bool isReadToItsEnd(int fd, const struct stat &st) {
    return st.st_size == 0 || isOnSizelessFileSystem(fd);
}

// Network and FUSE file systems: a change made on another machine, or
// behind the FUSE server, sends no inotify event here.
bool isChangedUnseen(int fd) {
    constexpr long nfs = 0x6969;
    constexpr long smb = 0x517b;
    constexpr long smb2 = 0xfe534d42;
    constexpr long cifs = 0xff534d42;
    constexpr long fuse = 0x65735546;
    constexpr long v9fs = 0x01021997;
    constexpr long ceph = 0x00c36400;
    constexpr long afs = 0x5346414f;
    constexpr long coda = 0x73757245;
    const long type = fileSystemType(fd);
    return type == nfs || type == smb || type == smb2 || type == cifs || type == fuse ||
           type == v9fs || type == ceph || type == afs || type == coda;
}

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

bool isSameFile(const struct stat &a, const struct stat &b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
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

ssize_t readSome(int fd, char *into, size_t size) {
    int interrupted = 0;
    for (;;) {
        if (isFileWorkStopped())
            return -1;
        const ssize_t n = read(fd, into, size);
        if (n >= 0 || !isRetriedAfterInterrupt(interrupted))
            return n;
    }
}

ssize_t preadSome(int fd, char *into, size_t size, off_t offset) {
    int interrupted = 0;
    for (;;) {
        if (isFileWorkStopped())
            return -1;
        const ssize_t n = pread(fd, into, size, offset);
        if (n >= 0 || !isRetriedAfterInterrupt(interrupted))
            return n;
    }
}

bool writeAll(int fd, const char *data, size_t size) {
    int interrupted = 0;
    while (size > 0) {
        if (isFileWorkStopped())
            return false;
        const ssize_t put = write(fd, data, std::min(size, writeBlock));
        if (put < 0 && isRetriedAfterInterrupt(interrupted))
            continue;
        if (put <= 0)
            return false;
        interrupted = 0;
        data += put;
        size -= static_cast<size_t>(put);
    }
    return true;
}

bool closeChecked(FdHandle &file) {
    return close(file.release()) == 0;
}
