// Ctrl-P then Ctrl-V of a 1 GiB file in the page cache against cp of the
// same file; target: each copy as fast as cp, both within 2 times one cp;
// and Ctrl-P again over the earlier copy against cp over an existing 1 GiB
// file, within 1.2 times.
// It uses the shared copy temp file and puts back what stood there.

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "benchfiles.h"
#include "browser.h"
#include "fixtures.h"
#include "harness.h"

namespace {

constexpr const char *tempPath = "/tmp/morvaneTempFile";
constexpr int rounds = 6;

// Wall time of cp from one file to a new one, which is removed after.
double timeCp(const std::string &from, const std::string &to) {
    sync();
    const double start = bench::now();
    const e2e::Run r = e2e::runPlain("/bin/cp", {from, to});
    const double took = bench::now() - start;
    EXPECT_EQ(r.status, 0) << r.err;
    unlink(to.c_str());
    sync();
    return took;
}

struct Round {
    double cpSource = 0; // cp of the source to a new file
    double copy = 0;     // Ctrl-P of the source, the temp file absent before
    double paste = 0;    // Ctrl-V of the temp file into an empty directory
    double cpTemp = 0;   // cp of the temp file, as the paste read it, to a new file
    double copyOver = 0; // Ctrl-P again, over the earlier copy in the temp file
    double cpOver = 0;   // cp of the source over an existing copy of it
};

// Wall time of cp from one file over an existing copy of it, which is
// removed after.
double timeCpOver(const std::string &from, const std::string &to) {
    const e2e::Run first = e2e::runPlain("/bin/cp", {from, to});
    EXPECT_EQ(first.status, 0) << first.err;
    return timeCp(from, to);
}

// One round: each copy by the program is timed beside cp of the same file
// to a new file, so both read and write under the same conditions. The
// first read of a file just written runs at another speed than later ones,
// so rounds alternate whether cp or the paste reads the temp file first.
Round timeRound(const std::string &dir, bool cpFirst) {
    Round round;
    round.cpSource = timeCp(dir + "/src/big", dir + "/cp-copy");
    unlink(tempPath);
    e2e::Launch l;
    l.args = {dir + "/src"};
    e2e::Terminal t(l);
    t.settle();
    sync();
    double start = bench::now();
    t.ctrl('p');
    round.copy = bench::now() - start;
    sync();
    start = bench::now();
    t.ctrl('p');
    round.copyOver = bench::now() - start;
    round.cpOver = timeCpOver(dir + "/src/big", dir + "/cp-over");
    if (cpFirst)
        round.cpTemp = timeCp(tempPath, dir + "/cp-copy");
    t.press(VTERM_KEY_LEFT);
    browser::open(t, "dst");
    sync();
    start = bench::now();
    t.ctrl('v');
    round.paste = bench::now() - start;
    struct stat st {};
    EXPECT_EQ(stat((dir + "/dst/big").c_str(), &st), 0);
    EXPECT_EQ(st.st_size, bench::gibibyte);
    unlink((dir + "/dst/big").c_str());
    if (!cpFirst)
        round.cpTemp = timeCp(tempPath, dir + "/cp-copy");
    return round;
}

TEST(CopyBench, CopyAndPasteOfAGibibyteAgainstCp) {
    setenv("DIRPAD_E2E_TIMEOUT_MS", "120000", 0); // a copy may take a while
    const std::string base = bench::benchBase();
    if (bench::freeBytes(base) < 5 * bench::gibibyte ||
        bench::freeBytes("/tmp") < 2 * bench::gibibyte)
        GTEST_SKIP() << "needs 5 GiB free in " << base << " and 2 GiB in /tmp";
    struct stat saved {};
    if (lstat(tempPath, &saved) == 0)
        GTEST_SKIP() << tempPath << " holds a copy; move it away to run this";
    const std::string dir = base + "/dirpad-bench-copy";
    fixtures::removeTree(dir);
    fixtures::makeDir(dir);
    fixtures::makeDir(dir + "/src");
    fixtures::makeDir(dir + "/dst");
    ASSERT_TRUE(bench::writeTextFile(dir + "/src/big", bench::gibibyte));
    bench::readThrough(dir + "/src/big");
    std::vector<double> cpSource;
    std::vector<double> copy;
    std::vector<double> paste;
    std::vector<double> cpTemp;
    std::vector<double> copyOver;
    std::vector<double> cpOver;
    for (int r = 0; r < rounds; ++r) {
        const Round round = timeRound(dir, r % 2 == 1);
        cpSource.push_back(round.cpSource);
        copy.push_back(round.copy);
        paste.push_back(round.paste);
        cpTemp.push_back(round.cpTemp);
        copyOver.push_back(round.copyOver);
        cpOver.push_back(round.cpOver);
    }
    fixtures::removeTree(dir);
    unlink(tempPath);
    const double cs = bench::median(cpSource);
    const double ct = bench::median(cpTemp);
    const double p = bench::median(copy);
    const double v = bench::median(paste);
    const bool eachMet = p <= 1.05 * cs && v <= 1.05 * ct; // 5%: the noise between rounds
    std::printf("1 GiB file in the page cache (median of %d rounds, wall time):\n"
                "  Ctrl-P: %.3f s against cp of the source    %.3f s (%.2fx)\n"
                "  Ctrl-V: %.3f s against cp of the temp file %.3f s (%.2fx)\n"
                "  each as fast as cp of the same file (within 5%%): %s\n"
                "  both:   %.3f s, %.2fx one cp of the source (target 2x): %s;\n"
                "          %.2fx the two cp runs of the same files\n",
                rounds, p, cs, p / cs, v, ct, v / ct, eachMet ? "met" : "MISSED", p + v,
                (p + v) / cs, p + v <= 2 * cs ? "met" : "MISSED", (p + v) / (cs + ct));
    const double po = bench::median(copyOver);
    const double co = bench::median(cpOver);
    std::printf("  Ctrl-P over the earlier copy: %.3f s against cp over an existing file %.3f s "
                "(%.2fx, target <= 1.20x): %s\n",
                po, co, po / co, po <= 1.2 * co ? "met" : "MISSED");
}

} // namespace
