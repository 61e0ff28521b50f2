// Unit tests of the viewer's line skipping, look-ahead and line reader
// against a plain model of its line reads, walking with a kept place as the
// viewer does and checking that a changed file or frame is never read from
// a stale one.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fixtures.h"
#include "viewer/viewfile.h"
#include "viewlinemodel.h"

namespace {

using fixtures::modelHasNewlinesAhead;
using fixtures::modelLineBuffer;
using fixtures::modelLineStart;
using fixtures::modelLineStarts;
using fixtures::TempDir;

constexpr ViewFrame frame{17, 71};

// A file's bytes, with stretches that are left as holes when written.
struct Stretch {
    std::string bytes;
    long hole = 0; // NUL bytes left unwritten before bytes
};

std::string writeSparse(const std::string &path, const std::vector<Stretch> &parts) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    EXPECT_GE(fd, 0);
    std::string all;
    for (const Stretch &s : parts) {
        all.append(static_cast<size_t>(s.hole), '\0');
        all += s.bytes;
        EXPECT_EQ(pwrite(fd, s.bytes.data(), s.bytes.size(),
                         static_cast<off_t>(all.size() - s.bytes.size())),
                  static_cast<ssize_t>(s.bytes.size()));
    }
    EXPECT_EQ(ftruncate(fd, static_cast<off_t>(all.size())), 0);
    close(fd);
    return all;
}

std::string lines(int count, const char *text) {
    std::string out;
    for (int i = 0; i < count; ++i)
        out += text + std::to_string(i) + "\n";
    return out;
}

struct FileCase {
    const char *name;
    std::vector<Stretch> parts;
};

// The line numbers a viewer session might ask for, in order: down a line
// at a time, by pages, back up, and jumps far back and forth.
std::vector<int> walkOf(int lastLine) {
    std::vector<int> walk;
    for (int l = 1; l <= lastLine + 2; ++l)
        walk.push_back(l);
    for (int l = lastLine + 2; l >= 1; l -= 3)
        walk.push_back(l);
    for (int l = 1; l <= lastLine + 13; l += 12)
        walk.push_back(l);
    for (int l = lastLine + 13; l >= 1; l -= 22)
        walk.push_back(l);
    walk.insert(walk.end(), {lastLine, 1, lastLine + 1, 2, 1});
    return walk;
}

// Each case's file written and open, with its bytes and line starts.
class ViewLines : public ::testing::TestWithParam<FileCase> {
  protected:
    void SetUp() override {
        bytes = writeSparse(path, GetParam().parts);
        starts = modelLineStarts(bytes);
        fd = open(path.c_str(), O_RDONLY);
        ASSERT_GE(fd, 0);
    }
    void TearDown() override {
        if (fd >= 0)
            close(fd);
    }
    TempDir dir;
    const std::string path = dir / "f";
    std::string bytes;
    std::vector<long> starts;
    int fd = -1;
};

TEST_P(ViewLines, EveryLineStartsWhereTheModelSaysWithAKeptPlaceOrAFreshOne) {
    ViewPlace kept;
    for (const int line : walkOf(static_cast<int>(starts.size()))) {
        const long want = modelLineStart(starts, line);
        ViewPlace fresh;
        EXPECT_EQ(findViewLine(fd, kept, line, frame), want) << "kept, line " << line;
        EXPECT_EQ(findViewLine(fd, fresh, line, frame), want) << "fresh, line " << line;
        for (const int needed : {0, 1, 2, 12}) {
            const bool ahead = modelHasNewlinesAhead(bytes, want, needed);
            // Twice: the second answer is the kept one.
            EXPECT_EQ(hasNewlinesAhead(fd, kept, line, needed, frame), ahead)
                << "line " << line << ", " << needed << " newlines";
            EXPECT_EQ(hasNewlinesAhead(fd, kept, line, needed, frame), ahead)
                << "line " << line << ", " << needed << " newlines, kept";
        }
    }
}

// The lines the viewer draws are the lines it counts: read from each line
// start, the reader hands out exactly the bytes up to the next one, or the
// first viewLineBuffer - 1 of a longer line, saying it was cut (the draw
// goes no further then: the rest lies below the frame).
TEST_P(ViewLines, TheReaderHandsOutTheLinesTheIndexCounts) {
    LineReader reader;
    reader.fd = fd;
    for (size_t i = 0; i + 1 < starts.size(); ++i) {
        const size_t length = static_cast<size_t>(starts[i + 1] - starts[i]);
        const bool longer = length > static_cast<size_t>(modelLineBuffer);
        const std::string_view line = readLine(reader);
        ASSERT_EQ(line, std::string_view(bytes).substr(static_cast<size_t>(starts[i]),
                                                       longer ? static_cast<size_t>(modelLineBuffer)
                                                              : length))
            << "line " << i + 1;
        ASSERT_EQ(reader.cut, longer) << "line " << i + 1;
        if (longer)
            reader = LineReader{fd, starts[i + 1]}; // as a draw from the next line would
    }
    EXPECT_TRUE(readLine(reader).empty());
    EXPECT_FALSE(isMoreToRead(reader));
}

// A file far into a longer one: the kept place says its first byte starts
// a line just short of 2^31, as it would after that many lines, and every
// line number from there counts on past it, forward, back and by jumps.
TEST_P(ViewLines, LineNumbersPastTwoToThe31stCountOnFromTheKeptPlace) {
    constexpr int64_t first = (int64_t{1} << 31) - 3; // the file's first line
    ViewPlace kept;
    ASSERT_EQ(findViewLine(fd, kept, 1, frame), 0);
    kept.line = first;
    for (const int line : walkOf(static_cast<int>(starts.size()))) {
        const int64_t far = first + line - 1;
        const long want = modelLineStart(starts, line);
        EXPECT_EQ(findViewLine(fd, kept, far, frame), want) << "line " << far;
        for (const int needed : {1, 12})
            EXPECT_EQ(hasNewlinesAhead(fd, kept, far, needed, frame),
                      modelHasNewlinesAhead(bytes, want, needed))
                << "line " << far << ", " << needed << " newlines";
    }
    if (!bytes.empty()) { // a file of size 0 is read to its end: nothing is kept of it
        EXPECT_GE(kept.line, first);
    }
}

const std::string longA(300000, 'a');
const std::string fullBuffer(static_cast<size_t>(modelLineBuffer), 'c');

INSTANTIATE_TEST_SUITE_P(
    Files, ViewLines,
    ::testing::Values(FileCase{"Empty", {}}, FileCase{"ShortLines", {{lines(200, "line ")}}},
                      FileCase{"NoFinalNewline", {{lines(30, "x") + "tail"}}},
                      FileCase{"OnlyNewlines", {{std::string(40, '\n')}}},
                      // Lines longer than the line buffer: one of two buffers and a bit,
                      // one of exactly a buffer before its newline, and a last line of
                      // two whole buffers.
                      FileCase{"LongLines",
                               {{longA + "\nb\n" + fullBuffer + "\n" + lines(5, "y") + fullBuffer +
                                 fullBuffer}}},
                      // Holes: NUL bytes longer than the line buffer, between and after
                      // lines.
                      FileCase{"Sparse",
                               {{"start\n"},
                                {"mid\n\n", 3 * modelLineBuffer + 5},
                                {lines(20, "z"), 1000},
                                {"", 2 * modelLineBuffer + 7}}},
                      FileCase{"HoleFirst", {{"a\nb\n", 5 * modelLineBuffer}}}),
    [](const auto &info) { return std::string(info.param.name); });

// Rewrites the file at path with bytes, keeping its inode.
void rewrite(const std::string &path, const std::string &bytes) {
    const int fd = open(path.c_str(), O_WRONLY | O_TRUNC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    close(fd);
}

struct Change {
    const char *name;
    std::string after; // the file's new bytes; empty with replace: another file
    bool restoreTimes = false;
    bool replace = false;
    ViewFrame frame = {17, 71};
};

class ViewLinesChanged : public ::testing::TestWithParam<Change> {};

// A place kept at line 20 (and a look-ahead answered there), then the
// change: each answer afterwards is the model's for the file as it is now.
TEST_P(ViewLinesChanged, AnswersFollowTheFileAsItIsNow) {
    const Change &c = GetParam();
    TempDir dir;
    const std::string path = dir / "f";
    const std::string before = lines(100, "before ");
    fixtures::makeFile(path, before);
    ViewPlace kept;
    {
        const int fd = open(path.c_str(), O_RDONLY);
        ASSERT_EQ(findViewLine(fd, kept, 20, frame), modelLineStart(modelLineStarts(before), 20));
        ASSERT_TRUE(hasNewlinesAhead(fd, kept, 20, 12, frame));
        close(fd);
    }
    struct stat old {};
    ASSERT_EQ(stat(path.c_str(), &old), 0);
    std::string now = c.after;
    if (c.replace) {
        now = lines(100, "other file ");
        fixtures::makeFile(dir / "g", now);
        ASSERT_EQ(rename((dir / "g").c_str(), path.c_str()), 0);
    } else if (!c.after.empty() || c.restoreTimes) {
        rewrite(path, now);
    } else {
        now = before;
    }
    if (c.restoreTimes) {
        const timespec times[2] = {old.st_atim, old.st_mtim};
        ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    }
    const std::vector<long> starts = modelLineStarts(now);
    const int fd = open(path.c_str(), O_RDONLY);
    for (const int line : {20, 21, 19, 32, 8}) {
        const long want = modelLineStart(starts, line);
        EXPECT_EQ(findViewLine(fd, kept, line, c.frame), want) << "line " << line;
        EXPECT_EQ(hasNewlinesAhead(fd, kept, line, 12, c.frame),
                  modelHasNewlinesAhead(now, want, 12))
            << "line " << line;
    }
    close(fd);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, ViewLinesChanged,
    ::testing::Values(
        Change{"Appended", lines(100, "before ") + "one more\n"},
        Change{"Truncated", lines(25, "before ")},
        Change{"ShortLinesBefore", lines(300, "b") + std::string(1090 - 300 * 3, 'x')},
        // The same size and modification time, the lines moved.
        Change{"SameSizeTimesRestored",
               "\n" + lines(100, "before ").substr(0, lines(100, "before ").size() - 1), true},
        Change{"Replaced", "", false, true}, Change{"FrameResized", "", false, false, {20, 71}}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
