// Open descriptors held safely: the handle that closes one on every way
// out, retried reads, whole writes, a checked close, the never-blocking
// open of a regular file, and the identity of a file as it was looked at;
// the retry rule of every read and write loop, and the rule for files read
// to their end.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>

// Owns one open descriptor and closes it on every way out.
struct FdHandle {
    int fd = -1;
    FdHandle() = default;
    explicit FdHandle(int d) : fd(d) {}
    FdHandle(const FdHandle &) = delete;
    FdHandle &operator=(const FdHandle &) = delete;
    FdHandle(FdHandle &&other) noexcept : fd(other.release()) {}
    FdHandle &operator=(FdHandle &&other) noexcept;
    ~FdHandle();
    // Gives up the descriptor without closing it; the handle holds -1 after.
    int release() noexcept;
};

// Which file a path named when it was looked at.
struct FileId {
    dev_t device = 0;   // st_dev
    ino_t inode = 0;    // st_ino
    bool known = false; // false: no file to compare with
};

// True when two looks saw the same file: the same device and inode.
bool isSameFile(const struct stat &a, const struct stat &b);

// Asks the file work in progress to stop: every read and write loop gives
// up at its next block or interrupted call, as on a failure. Only sets a
// flag, so a signal handler may call it.
void stopFileWork();
// Lets file work run again after stopFileWork.
void resumeFileWork();
// True once stopFileWork was called, until resumeFileWork.
bool isFileWorkStopped();

// An interrupted call is retried this many times in a row at most without
// progress, then counts as failed.
constexpr int interruptRetries = 5;
// The retry rule of every read and write loop, just after a call failed:
// true to try again (an EINTR, the tries counted in tries, which the
// caller sets to 0 after any progress); false for any other failure, for
// too many EINTRs in a row, and once the file work was asked to stop.
bool isRetriedAfterInterrupt(int &tries);

// True for a file whose size and holes cannot be trusted, which is read to
// its end instead: size 0, or on procfs, sysfs, debugfs, tracefs or configfs.
bool isReadToItsEnd(int fd, const struct stat &st);
// True for a file on procfs, sysfs, debugfs, tracefs or configfs, whose
// size says nothing whatever it is.
bool isOnSizelessFileSystem(int fd);
// True for a file on a network or FUSE file system, where a change made
// elsewhere sends no inotify event: one who follows it must look.
bool isChangedUnseen(int fd);

// Opens a regular file (links followed) for reading without ever blocking
// on a FIFO or device; -1 in the handle for anything else. What fstat saw
// of it goes to seen, when given.
FdHandle openRegularForRead(const char *path, struct stat *seen = nullptr);

// Reads up to size bytes at the descriptor's offset under the retry rule,
// giving up once the file work was asked to stop: the bytes read, 0 at the
// end, -1 on a failure.
ssize_t readSome(int fd, char *into, size_t size);
// readSome at offset, the descriptor's own offset left as it was.
ssize_t preadSome(int fd, char *into, size_t size, off_t offset);

// Writes all size bytes, going on after a short write and, under the retry
// rule, an interrupted one. False on a failed write.
bool writeAll(int fd, const char *data, size_t size);

// Closes the descriptor the handle holds; false when the close reports a
// failure (a delayed write error shows there).
bool closeChecked(FdHandle &file);
