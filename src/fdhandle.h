// Open descriptors held safely: the handle that closes one on every way
// out, whole writes, a checked close, the never-blocking open of a regular
// file, and the identity of a file as it was looked at.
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

// Opens a regular file (links followed) for reading without ever blocking
// on a FIFO or device; -1 in the handle for anything else. What fstat saw
// of it goes to seen, when given.
FdHandle openRegularForRead(const char *path, struct stat *seen = nullptr);

// Writes all size bytes, going on after a short or interrupted write.
// False on a failed write.
bool writeAll(int fd, const char *data, size_t size);

// Closes the descriptor the handle holds; false when the close reports a
// failure (a delayed write error shows there).
bool closeChecked(FdHandle &file);
