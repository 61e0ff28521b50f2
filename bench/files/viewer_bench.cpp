// The CPU time of one viewer key near the start of a 1 GiB text file
// against the same on a 1 MiB file; target: within 20% of each other.

#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "benchfiles.h"
#include "harness.h"

namespace {

constexpr int keyPairs = 300; // Down then Up, each a pass with a draw
constexpr int rounds = 5;

// Microseconds of the program's CPU time per viewer key on the file.
double microsPerKey(const std::string &path) {
    e2e::Launch l;
    l.args = {path};
    e2e::Terminal t(l);
    t.settle();
    t.type("v");
    for (int i = 0; i < 10; ++i) { // warm the page cache and curses
        t.press(VTERM_KEY_DOWN);
        t.press(VTERM_KEY_UP);
    }
    const long long before = bench::cpuNanos(t.pid());
    for (int i = 0; i < keyPairs; ++i) {
        t.press(VTERM_KEY_DOWN);
        t.press(VTERM_KEY_UP);
    }
    const long long after = bench::cpuNanos(t.pid());
    EXPECT_EQ(t.row(3), "Line 1");
    return static_cast<double>(after - before) / (2.0 * keyPairs) / 1000.0;
}

TEST(ViewerBench, OneKeyCostsTheSameOnAGibibyteAsOnAMebibyte) {
    const std::string base = bench::benchBase();
    if (bench::freeBytes(base) < bench::gibibyte + 2 * bench::gibibyte)
        GTEST_SKIP() << "needs 3 GiB free in " << base;
    const std::string small = base + "/dirpad-bench-1MiB.txt";
    const std::string big = base + "/dirpad-bench-1GiB.txt";
    ASSERT_TRUE(bench::writeTextFile(small, bench::mebibyte));
    ASSERT_TRUE(bench::writeTextFile(big, bench::gibibyte));
    std::vector<double> smallTimes;
    std::vector<double> bigTimes;
    for (int r = 0; r < rounds; ++r) {
        smallTimes.push_back(microsPerKey(small));
        bigTimes.push_back(microsPerKey(big));
    }
    unlink(small.c_str());
    unlink(big.c_str());
    const double s = bench::median(smallTimes);
    const double b = bench::median(bigTimes);
    const double ratio = b / s;
    std::printf("viewer key, CPU time per key (median of %d rounds of %d keys):\n"
                "  1 MiB file: %.1f us\n  1 GiB file: %.1f us\n"
                "  ratio %.3f (target: within 20%%, 0.833 to 1.2): %s\n",
                rounds, 2 * keyPairs, s, b, ratio,
                ratio <= 1.2 && ratio >= 1 / 1.2 ? "met" : "MISSED");
}

} // namespace
