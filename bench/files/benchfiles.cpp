// Big files for the benchmarks, and the program's CPU time.

#include "benchfiles.h"

#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace bench {

std::string benchBase() {
    const char *dir = std::getenv("DIRPAD_BENCH_DIR");
    // A variable set to nothing counts as unset: callers append "/name" to the result, so an empty
    // base would put their files in the root directory.
    return dir != nullptr && dir[0] != '\0' ? dir : "/tmp";
}

long long freeBytes(const std::string &path) {
    struct statvfs fs {};
    if (statvfs(path.c_str(), &fs) != 0)
        return 0;
    // f_bavail is what an unprivileged process may still use, counted in units of f_frsize. A
    // failed statvfs gives 0, which makes the callers' space checks skip the benchmark.
    return static_cast<long long>(fs.f_bavail) * static_cast<long long>(fs.f_frsize);
}

bool writeTextFile(const std::string &path, long long size) {
    constexpr size_t block = 1 << 20;
    constexpr int lineLength = 64;
    std::unique_ptr<char[]> buf(new char[block]);
    std::FILE *f = std::fopen(path.c_str(), "wb");
    if (f == nullptr)
        return false;
    long long line = 0;
    long long left = size;
    bool ok = true;
    while (ok && left > 0) {
        // The block is a multiple of the line length (16384 lines of 64), so no line straddles two
        // blocks.
        for (size_t at = 0; at < block; at += lineLength) {
            char text[128];
            // 5 + 12 + 21 + 25 characters make 63, so the terminating null lands at index 63,
            // where the newline replaces it.
            std::snprintf(text, sizeof text, "line %012lld of a long text file %25s", ++line, "");
            text[lineLength - 1] = '\n';
            std::memcpy(buf.get() + at, text, lineLength);
        }
        // The last block is cut to what is left, so a size that is no multiple of 64 ends in the
        // middle of a line.
        const size_t n = static_cast<size_t>(std::min<long long>(left, block));
        ok = std::fwrite(buf.get(), 1, n, f) == n;
        left -= static_cast<long long>(n);
    }
    // fclose comes first so that it runs even after a failed write; it also reports errors from
    // flushing buffered data.
    return std::fclose(f) == 0 && ok;
}

void readThrough(const std::string &path) {
    const int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0)
        return;
    std::unique_ptr<char[]> buf(new char[1 << 20]);
    while (read(fd, buf.get(), 1 << 20) > 0) {
    }
    close(fd);
}

long long cpuNanos(pid_t pid) {
    // schedstat's first field is the time spent on a CPU, user and system.
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/schedstat", static_cast<int>(pid));
    std::FILE *f = std::fopen(path, "r");
    if (f == nullptr)
        return -1;
    long long ns = -1;
    if (std::fscanf(f, "%lld", &ns) != 1)
        ns = -1;
    std::fclose(f);
    return ns;
}

double now() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    // With an even count this is the upper of the two middle values: index 3 of 6.
    return values.empty() ? 0 : values[values.size() / 2];
}

} // namespace bench
