// Fuzz target for the viewer's line skipping and look-ahead: the input
// describes a file (bytes, long runs, holes) and then a walk over its
// lines; each answer from the kept place, and at far jumps and at the
// walk's end one from a fresh place, must be the plain model's, also after
// the file grows during the walk.

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "viewer/viewfile.h"
#include "viewlinemodel.h"

namespace {

// Room for a line of two whole line buffers and part of a third, for the
// viewer's reads to double up to their largest, and for holes beyond the
// first read; every byte more is scanned by each check from the start.
constexpr size_t sizeLimit = 384 << 10;
constexpr uint8_t runFirst = 0xC0;  // 0xC0-0xDF: a run of 9001 to 288,032 bytes
constexpr uint8_t holeFirst = 0xE0; // 0xE0-0xEE: a hole of 24,000 to 360,000 bytes
constexpr uint8_t walkMark = 0xEF;  // the file ends; the walk follows
constexpr uint8_t growKey = 0xFF;   // in the walk: a line appended to the file
// Walk bytes an input may give; the rest is not read. Every step reads the
// file, and far jumps reach any line in a few steps: longer walks only cut
// the inputs run in an hour.
constexpr size_t maxWalkBytes = 512;

constexpr ViewFrame frame{17, 71};

void check(bool ok) {
    if (!ok)
        std::abort();
}

// Writes the model's bytes from offset from on into the file at the same place.
void writeFrom(int fd, const std::string &model, size_t from) {
    const size_t count = model.size() - from;
    check(pwrite(fd, model.data() + from, count, static_cast<off_t>(from)) ==
          static_cast<ssize_t>(count));
}

// Builds the file from the input up to the walk mark, runs and holes cut
// to fit in sizeLimit, with one write for each stretch between holes;
// returns where the walk starts.
size_t buildFile(int fd, std::string &model, const uint8_t *data, size_t size) {
    size_t written = 0; // the file holds the model up to here
    size_t i = 0;
    for (; i < size && data[i] != walkMark && model.size() < sizeLimit; ++i) {
        const uint8_t b = data[i];
        const size_t room = sizeLimit - model.size();
        if (b < runFirst) {
            model += b % 5 == 0 ? '\n' : static_cast<char>('a' + b % 26);
        } else if (b < holeFirst) {
            model.append(std::min(static_cast<size_t>(b - runFirst + 1) * 9001, room), 'r');
        } else {
            writeFrom(fd, model, written);
            model.append(std::min(static_cast<size_t>(b - holeFirst + 1) * 24000, room), '\0');
            written = model.size();
        }
    }
    writeFrom(fd, model, written);
    check(ftruncate(fd, static_cast<off_t>(model.size())) == 0);
    return i + 1;
}

// The model's answers for the file as it is: its line starts and newlines,
// worked out for the built file once and then only for what each growth adds.
struct Answers {
    std::vector<long> starts{0};
    std::vector<long> newlines;
};

// Takes the answers on from the file's first `from` bytes to all of model.
void extendAnswers(Answers &a, const std::string &model, size_t from) {
    fixtures::extendModelLineStarts(a.starts, model);
    for (size_t at = model.find('\n', from); at != std::string::npos; at = model.find('\n', at + 1))
        a.newlines.push_back(static_cast<long>(at));
}

bool hasNewlinesAfter(const Answers &a, long from, long size, int needed) {
    if (from >= size)
        return false;
    const auto first = std::lower_bound(a.newlines.begin(), a.newlines.end(), from);
    return needed <= 0 || a.newlines.end() - first >= needed;
}

void checkLine(int fd, ViewPlace &kept, const Answers &a, long size, int line, int needed) {
    const long want = fixtures::modelLineStart(a.starts, line);
    check(findViewLine(fd, kept, line, frame) == want);
    check(hasNewlinesAhead(fd, kept, line, needed, frame) ==
          hasNewlinesAfter(a, want, size, needed));
}

// A walk from the file's start, as the first key on a file makes. Not at
// every step: it reads the file up to the line each time, the most of what
// an input costs, and the kept place takes the same walk when its line is
// nearer the start.
void checkFreshLine(int fd, const Answers &a, int line) {
    ViewPlace fresh;
    check(findViewLine(fd, fresh, line, frame) == fixtures::modelLineStart(a.starts, line));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const int fd = memfd_create("view-lines", 0);
    check(fd >= 0);
    // Kept from input to input, so that its storage is not taken and
    // given back each time.
    static std::string model;
    model.clear();
    ViewPlace kept;
    int line = 1;
    size_t i = buildFile(fd, model, data, size);
    Answers answers;
    extendAnswers(answers, model, 0);
    for (const size_t end = std::min(size, i + maxWalkBytes); i < end; ++i) {
        const uint8_t b = data[i];
        if (b == growKey) {
            const size_t before = model.size();
            model += "grown\n";
            writeFrom(fd, model, before);
            extendAnswers(answers, model, before);
            continue;
        }
        // Mostly small steps either way, as keys make, and a few far jumps.
        const bool isFarJump = b >= 0xF0;
        if (isFarJump)
            line = 1 + (b - 0xF0) * 37;
        else
            line = std::max(1, line + (b % 48) - 22);
        checkLine(fd, kept, answers, static_cast<long>(model.size()), line, b % 15 - 1);
        if (isFarJump)
            checkFreshLine(fd, answers, line);
    }
    checkFreshLine(fd, answers, line);
    close(fd);
    return 0;
}
