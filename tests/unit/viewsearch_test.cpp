// Unit tests of the viewer's block-wise reading against a plain model: the
// substring search in memory and through files (across block edges, to a
// file's real end), newline counts, and the backward line search.

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "files/search.h"
#include "fixtures.h"
#include "searchmodel.h"

namespace {

using fixtures::modelFind;
using fixtures::modelFindLast;
using fixtures::modelLineStartBack;
using fixtures::TempDir;

// Checks the viewer's search, newline counting and backward line walk by running each on generated
// bytes and comparing the answer with a slow, plain one: a model from the fixtures, std::count, or
// a sorted list of offsets. The in-memory functions get short pseudo-random texts. The file
// functions get a text written to a temporary file, whose matches and newlines sit at known
// offsets around multiples of this constant. Calls on files also hand back how far they read,
// checked where the end or the stop matters.
constexpr long mib = 1 << 20;

// A text of size bytes over a small alphabet, so that near misses of every
// kind (a first byte, a last byte, the other case) come often.
std::string mixedText(size_t size, unsigned seed) {
    // "a" stands in twice, so it comes up about twice as often as the others. The modulus below
    // leaves out the terminating NUL, giving 7 choices.
    const char alphabet[] = "abAB\nxa";
    std::string out(size, ' ');
    for (char &c : out) {
        // The same seed gives the same text on every run, so a failure can be repeated from the
        // size it prints. The unsigned product wraps by definition.
        seed = seed * 1103515245u + 12345u;
        c = alphabet[(seed >> 16) % (sizeof alphabet - 1)];
    }
    return out;
}

TEST(SearchPattern, CapitalLetterMakesItExact) {
    // The bytes \xc3\x89 are a capital letter in UTF-8 but not an ASCII one, so that pattern still
    // folds case, as does the empty one.
    const struct {
        const char *typed;
        bool fold;
    } cases[] = {
        {"error", true}, {"Error", false}, {"ERR", false}, {"e1-\xc3\x89", true}, {"", true}};
    for (const auto &c : cases)
        EXPECT_EQ(makeSearchPattern(c.typed).foldCase, c.fold) << c.typed;
    // A pattern longer than the capacity is cut to it, not refused.
    const std::string tooLong(searchPatternCapacity + 10, 'x');
    EXPECT_EQ(makeSearchPattern(tooLong).length, searchPatternCapacity);
}

TEST(FindInBytes, FirstAndLastMatchAreTheModelsAtEveryLength) {
    const std::string patterns[] = {"a", "ab", "aB", "AB", "bab", "a\nb", "abababa", "xx", "Ba"};
    // Starting at 0 covers texts that are empty or shorter than the pattern as well as every
    // remainder a wide step could leave.
    for (size_t size = 0; size < 100; ++size) {
        const std::string hay = mixedText(size, static_cast<unsigned>(size));
        for (const std::string &typed : patterns) {
            const SearchPattern p = makeSearchPattern(typed);
            const long last = static_cast<long>(size);
            EXPECT_EQ(findInBytes(hay.data(), size, p), modelFind(hay, typed, p.foldCase, 0, last))
                << typed << " in " << size;
            EXPECT_EQ(findLastInBytes(hay.data(), size, p),
                      modelFindLast(hay, typed, p.foldCase, 0, last))
                << typed << " in " << size;
        }
    }
}

TEST(FindInBytes, CaseBitTakesOnlyTheLettersOwnCapital) {
    // "@" and "`" differ from each other by the case bit, as "a" and "A" do.
    const std::string hay = "`[{@a";
    // A fold that merely ignored the case bit would take the "`" at 0 for "@"; the right answer is
    // the real one at 3.
    EXPECT_EQ(findInBytes(hay.data(), hay.size(), makeSearchPattern("@")), 3);
    EXPECT_EQ(findInBytes(hay.data(), hay.size(), makeSearchPattern("{")), 2);
    EXPECT_EQ(findInBytes(hay.data(), hay.size(), makeSearchPattern("[")), 1);
    const std::string upper(40, 'A');
    // All three starts and ends are legal here: the first match is at 0, the last at 40 - 3 = 37.
    EXPECT_EQ(findInBytes(upper.data(), upper.size(), makeSearchPattern("aaa")), 0);
    EXPECT_EQ(findLastInBytes(upper.data(), upper.size(), makeSearchPattern("aaa")), 37);
    EXPECT_EQ(findInBytes(upper.data(), upper.size(), makeSearchPattern("aA")), -1);
}

TEST(CountNewlines, MatchesTheModelPastTheCountersLimit) {
    // More than 255 sixteen-byte steps of nothing but newlines.
    for (const size_t size : {0ul, 15ul, 16ul, 4095ul, 4096ul, 4097ul, 100000ul}) {
        const std::string all(size, '\n');
        // 4096 bytes make 256 steps, one more than a byte can count, while 4095 and 4097 leave
        // bytes over after the whole steps.
        EXPECT_EQ(countNewlinesInBytes(all.data(), size), static_cast<long>(size));
        const std::string mixed = mixedText(size, 7);
        EXPECT_EQ(countNewlinesInBytes(mixed.data(), size),
                  std::count(mixed.begin(), mixed.end(), '\n'));
    }
}

// Owns the directory and the descriptor for one test. The destructor's body runs before the
// members are destroyed, so the file is closed before dir goes.
struct OpenFile {
    TempDir dir;
    int fd = -1;
    explicit OpenFile(const std::string &bytes) {
        const std::string path = dir / "f";
        fixtures::makeFile(path, bytes);
        fd = open(path.c_str(), O_RDONLY);
        // EXPECT and not ASSERT, because ASSERT returns from the function and a constructor can't
        // do that.
        EXPECT_GE(fd, 0);
    }
    ~OpenFile() { close(fd); }
};

// A file of 2.5 MiB whose matches lie across the read blocks' edges.
std::string blockEdgeText() {
    std::string bytes(5 * mib / 2, 'z');
    // Newlines fall at 64, 4160 and so on, 640 in all, 256 of them in the first MiB.
    for (long i = 64; i < static_cast<long>(bytes.size()); i += 4096)
        bytes[static_cast<size_t>(i)] = '\n';
    // Each replacement is as long as what it covers and misses every newline, so size and count
    // stay put. The first match has three bytes on either side of the 1 MiB edge; the last ends on
    // the file's final byte.
    for (const long at : {mib - 3, 2 * mib - 1, 2 * mib + 500, 5 * mib / 2 - 6})
        bytes.replace(static_cast<size_t>(at), 6, "NeedLe");
    return bytes;
}

TEST(FindInFile, EveryMatchFoundFromEachStartForwardAndBack) {
    const std::string bytes = blockEdgeText();
    const OpenFile file(bytes);
    const long size = static_cast<long>(bytes.size());
    // In turn: folded, with four matches; exact, with four; exact, with none; and exact with
    // three, since no "z" follows the match at the end of the file.
    for (const std::string typed : {"needle", "NeedLe", "Needle", "edLez"}) {
        const SearchPattern p = makeSearchPattern(typed);
        // Starts on a match, one byte past one, and at the end of the file, where nothing is left
        // to find.
        for (const long from : {0l, mib - 3, mib - 2, 2 * mib, 2 * mib + 501, size - 6, size}) {
            off_t reached = 0;
            // The whole rest, and a stop just past the first place.
            for (const long stop : {size + mib, from + 1}) {
                EXPECT_EQ(findInFile(file.fd, p, from, stop, &reached),
                          modelFind(bytes, typed, p.foldCase, from, std::min(stop, size)))
                    << typed << " from " << from << " to " << stop;
            }
            EXPECT_EQ(findLastInFile(file.fd, p, 0, from, size),
                      modelFindLast(bytes, typed, p.foldCase, 0, from))
                << typed << " back from " << from;
        }
    }
}

TEST(FindInFile, ReachesTheRealEndWhateverTheStopAndStopsAtStop) {
    const std::string bytes = blockEdgeText();
    const OpenFile file(bytes);
    const SearchPattern p = makeSearchPattern("absent");
    off_t reached = 0;
    EXPECT_EQ(findInFile(file.fd, p, 10, 1l << 40, &reached), -1);
    EXPECT_EQ(reached, static_cast<off_t>(bytes.size()));
    EXPECT_EQ(findInFile(file.fd, p, 10, mib + 7, &reached), -1);
    EXPECT_EQ(reached, mib + 7);
    long long newlines = countNewlinesInFile(file.fd, 0, 1l << 40, &reached);
    EXPECT_EQ(newlines, std::count(bytes.begin(), bytes.end(), '\n'));
    EXPECT_EQ(reached, static_cast<off_t>(bytes.size()));
    // Starting at 65 skips the newline at 64, so 255 of the first MiB's 256 are counted.
    newlines = countNewlinesInFile(file.fd, 65, mib, &reached);
    EXPECT_EQ(newlines, std::count(bytes.begin() + 65, bytes.begin() + mib, '\n'));
    EXPECT_EQ(reached, mib);
}

TEST(FindInFile, ReadsProcfsToItsEnd) {
    const int fd = open("/proc/self/status", O_RDONLY);
    ASSERT_GE(fd, 0);
    off_t reached = 0;
    // Its size says 0; its last line names the voluntary context switches' count.
    EXPECT_GT(
        findInFile(fd, makeSearchPattern("nonvoluntary_ctxt_switches"), 0, 1l << 40, &reached), 0);
    // The number of lines differs between kernels, so only a lower bound is checked.
    EXPECT_GT(countNewlinesInFile(fd, 0, 1l << 40, &reached), 10);
    close(fd);
}

TEST(LineStartBack, TheModelsLineStartsFromTheEndAndFromInside) {
    const std::string longLine(3 * mib / 2, 'q');
    const std::string files[] = {"",
                                 "one line no newline",
                                 "a\nb\nc\n",
                                 "a\nb\nc",
                                 "\n\n\n",
                                 "x\n" + longLine + "\ny\n" + longLine,
                                 longLine + "\n\n"};
    for (const std::string &bytes : files) {
        const OpenFile file(bytes);
        const long size = static_cast<long>(bytes.size());
        // The places tried are the file's end and each line start: for "a\nb\nc\n" that is 6, 2, 4
        // and 6 again. In "a\nb\nc" the end, 5, lies inside an unfinished line.
        std::vector<long> ats = {size};
        for (long i = 1; i <= size; ++i) {
            if (bytes[static_cast<size_t>(i) - 1] == '\n')
                ats.push_back(i);
        }
        for (const long at : ats) {
            for (const long count : {0l, 1l, 2l, 3l, 100l}) {
                EXPECT_EQ(lineStartBack(file.fd, at, count), modelLineStartBack(bytes, at, count))
                    << "size " << size << ", at " << at << ", back " << count;
            }
        }
    }
}

// Passing newlines across the blocks' edges, and the last newline before a
// place, against the bytes themselves.
TEST(PassNewlines, StopsJustAfterTheLastOnePassedOrAtTheEnd) {
    const std::string bytes = blockEdgeText();
    const OpenFile file(bytes);
    const off_t size = static_cast<off_t>(bytes.size());
    // Offsets just after each newline, in order.
    std::vector<off_t> after;
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\n')
            after.push_back(static_cast<off_t>(i) + 1);
    }
    const long long total = static_cast<long long>(after.size());
    for (const long long count : {1ll, 2ll, 256ll, 257ll, total - 1, total, total + 5}) {
        for (const off_t stop : {size, off_t{1} << 40, static_cast<off_t>(mib)}) {
            // Goes in as the newlines still to pass and comes out as those not found before the
            // stop.
            long long left = count;
            off_t reached = 0;
            const off_t at = passNewlinesInFile(file.fd, 0, stop, &left, &reached);
            // An offset just after a newline is at most stop exactly when the newline itself lies
            // before stop, hence upper_bound.
            const long long before = static_cast<long long>(
                std::upper_bound(after.begin(), after.end(), std::min(stop, size)) - after.begin());
            const long long passed = std::min(count, before);
            EXPECT_EQ(left, count - passed) << count << " to " << stop;
            // With the stop at 1 MiB, a count of 256 ends at 255 * 4096 + 65 = 1044545 with none
            // left; 257 runs on to the stop with one left.
            EXPECT_EQ(at, left == 0 ? after[static_cast<size_t>(count) - 1] : std::min(stop, size))
                << count << " to " << stop;
            EXPECT_EQ(reached, at);
        }
    }
    for (const off_t at : {off_t{0}, off_t{64}, off_t{65}, static_cast<off_t>(mib), size}) {
        // Finds the last newline strictly before at: 64 gives -1, as the newline there is not
        // before it, and 65 gives 64.
        const auto it = std::lower_bound(after.begin(), after.end(), at + 1);
        const off_t expected = it == after.begin() ? -1 : *(it - 1) - 1;
        EXPECT_EQ(lastNewlineIn(file.fd, 0, at), expected) << "before " << at;
        // From any of these places up to the end the answer is the file's last newline, except for
        // the empty range at size, which gives -1.
        EXPECT_EQ(lastNewlineIn(file.fd, at, size), size > at ? after.back() - 1 : -1);
    }
}

} // namespace
