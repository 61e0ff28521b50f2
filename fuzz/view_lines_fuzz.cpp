// Fuzz target for the viewer's line skipping and look-ahead: the input
// describes a file (bytes, long runs, holes) and then a walk over its
// lines; each answer, from the kept place and from a fresh one, must be
// the plain model's, also after the file grows during the walk.

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fileman.h"
#include "viewlinemodel.h"

namespace {

constexpr size_t sizeLimit = 3 << 18; // past five pieces, and still fast
constexpr uint8_t runFirst = 0xC0;    // 0xC0-0xDF: a run of 9001 to 288,032 bytes
constexpr uint8_t holeFirst = 0xE0;   // 0xE0-0xEE: a hole of 47,000 to 705,000 bytes
constexpr uint8_t walkMark = 0xEF;    // the file ends; the walk follows
constexpr uint8_t growKey = 0xFF;     // in the walk: a line appended to the file

constexpr ViewFrame frame{17, 71};

void check(bool ok) {
    if (!ok)
        std::abort();
}

void appendTo(int fd, std::string &model, const std::string &bytes) {
    check(pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(model.size())) ==
          static_cast<ssize_t>(bytes.size()));
    model += bytes;
}

// Builds the file from the input up to the walk mark; returns where the walk starts.
size_t buildFile(int fd, std::string &model, const uint8_t *data, size_t size) {
    size_t i = 0;
    for (; i < size && data[i] != walkMark && model.size() < sizeLimit; ++i) {
        const uint8_t b = data[i];
        if (b < runFirst) {
            appendTo(fd, model,
                     std::string(1, b % 5 == 0 ? '\n' : static_cast<char>('a' + b % 26)));
        } else if (b < holeFirst) {
            appendTo(fd, model, std::string(static_cast<size_t>(b - runFirst + 1) * 9001, 'r'));
        } else {
            model.append(static_cast<size_t>(b - holeFirst + 1) * 47000, '\0');
            check(ftruncate(fd, static_cast<off_t>(model.size())) == 0);
        }
    }
    return i + 1;
}

// The model's answers for the file as it is: its line starts and newlines,
// worked out once per change of the file.
struct Answers {
    std::vector<long> starts;
    std::vector<long> newlines;
};

Answers answersFor(const std::string &model) {
    Answers a;
    a.starts = fixtures::modelLineStarts(model);
    for (size_t at = model.find('\n'); at != std::string::npos; at = model.find('\n', at + 1))
        a.newlines.push_back(static_cast<long>(at));
    return a;
}

bool hasNewlinesAfter(const Answers &a, long from, long size, int needed) {
    if (from >= size)
        return false;
    const auto first = std::lower_bound(a.newlines.begin(), a.newlines.end(), from);
    return needed <= 0 || a.newlines.end() - first >= needed;
}

void checkLine(int fd, ViewPlace &kept, const Answers &a, long size, int line, int needed) {
    const long want = fixtures::modelLineStart(a.starts, line);
    ViewPlace fresh;
    check(findViewLine(fd, kept, line, frame) == want);
    check(findViewLine(fd, fresh, line, frame) == want);
    check(hasNewlinesAhead(fd, kept, line, needed, frame) ==
          hasNewlinesAfter(a, want, size, needed));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const int fd = memfd_create("view-lines", 0);
    check(fd >= 0);
    std::string model;
    ViewPlace kept;
    int line = 1;
    size_t i = buildFile(fd, model, data, size);
    Answers answers = answersFor(model);
    for (; i < size; ++i) {
        const uint8_t b = data[i];
        if (b == growKey) {
            appendTo(fd, model, "grown\n");
            answers = answersFor(model);
            continue;
        }
        // Mostly small steps either way, as keys make, and a few far jumps.
        if (b >= 0xF0)
            line = 1 + (b - 0xF0) * 37;
        else
            line = std::max(1, line + (b % 48) - 22);
        checkLine(fd, kept, answers, static_cast<long>(model.size()), line, b % 15 - 1);
    }
    close(fd);
    return 0;
}
