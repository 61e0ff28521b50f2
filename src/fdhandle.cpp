// Open descriptors held safely: the handle, whole writes, the checked close
// and the never-blocking open of a regular file.

#include "fdhandle.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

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

bool closeChecked(FdHandle &file) {
    return close(file.release()) == 0;
}
