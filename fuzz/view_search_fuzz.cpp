// Fuzz target for the viewer's search and backward line search: the input
// gives a pattern and a file (short texts, long runs), then starts; each
// match found, forward and back, must be the plain model's first (or last)
// match from that start, or none, and each line start found backwards the
// model's.

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "files/search.h"
#include "searchmodel.h"

namespace {

// Small enough for many inputs a second; matches across the read blocks'
// edges are the unit tests' part.
constexpr size_t sizeLimit = 64 << 10;
constexpr uint8_t runMark = 0xFF; // a run of the next byte, as long as the byte after says
constexpr size_t maxStarts = 8;

void check(bool ok) {
    if (!ok)
        std::abort();
}

// The input's bytes up to the first zero byte (at most 8) are the pattern.
size_t readPattern(const uint8_t *data, size_t size, std::string &pattern) {
    size_t i = 0;
    for (; i < size && i < 8 && data[i] != 0; ++i)
        pattern += static_cast<char>(data[i]);
    return i < size ? i + 1 : i;
}

// Bytes from at on up to a zero byte make the file; the first run mark
// adds a run of up to 64 KiB.
// Returns where the starts begin.
size_t readFile(const uint8_t *data, size_t size, size_t at, std::string &bytes) {
    bool ran = false;
    for (; at < size && data[at] != 0 && bytes.size() < sizeLimit; ++at) {
        if (data[at] == runMark && !ran && at + 2 < size) {
            const size_t run = static_cast<size_t>(data[at + 2] + 1) << 8;
            bytes.append(std::min(run, sizeLimit - bytes.size()), static_cast<char>(data[at + 1]));
            at += 2;
            ran = true;
        } else {
            bytes += static_cast<char>(data[at]);
        }
    }
    return at < size ? at + 1 : at;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string typed;
    std::string bytes;
    size_t at = readPattern(data, size, typed);
    at = readFile(data, size, at, bytes);
    const int fd = memfd_create("view-search", 0);
    check(fd >= 0);
    check(write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()));
    const SearchPattern p = makeSearchPattern(typed);
    const long length = static_cast<long>(bytes.size());
    // Folded once: the model then compares exactly.
    const std::string hay = fixtures::modelFolded(bytes, p.foldCase);
    const std::string needle = fixtures::modelFolded(typed, p.foldCase);
    for (size_t n = 0; n < maxStarts && at + 1 < size; ++n, at += 2) {
        const long from = length == 0 ? 0 : ((data[at] << 8) | data[at + 1]) * 17 % (length + 1);
        off_t reached = 0;
        check(findInFile(fd, p, from, length + 1, &reached) ==
              fixtures::modelFind(hay, needle, false, from, length));
        check(findLastInFile(fd, p, 0, from, length) ==
              fixtures::modelFindLast(hay, needle, false, 0, from));
        const long lineEnd = static_cast<long>(bytes.find('\n', static_cast<size_t>(from)));
        const long lineAt = lineEnd < 0 ? length : lineEnd + 1;
        const long back = data[at] % 4;
        check(lineStartBack(fd, lineAt, back) == fixtures::modelLineStartBack(bytes, lineAt, back));
    }
    close(fd);
    return 0;
}
