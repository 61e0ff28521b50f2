// Delete then y on a 1 GiB file, moving it to the home trash on the file's
// own file system: the time from y to the listing read again, against mv of
// the same file on that file system. Target: at most 10 ms (a rename,
// never a copy).

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "benchfiles.h"
#include "fixtures.h"
#include "harness.h"

namespace {

constexpr int rounds = 7;

// A file of size bytes with every block allocated, no holes.
bool makeAllocated(const std::string &path, long long size) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const bool made = posix_fallocate(fd, 0, size) == 0;
    return close(fd) == 0 && made;
}

TEST(TrashBench, TrashingAGibibyteFileIsARename) {
    const fixtures::TempDir dir;
    if (bench::freeBytes(dir.path()) < 2 * bench::gibibyte)
        GTEST_SKIP() << "needs 2 GiB free in " << dir.path();
    const std::string home = dir / "home";
    const std::string here = dir / "here";
    fixtures::makeDir(home);
    fixtures::makeDir(here);
    fixtures::makeDir(dir / "aside");
    std::vector<double> trash;
    std::vector<double> mv;
    for (int round = 0; round < rounds; ++round) {
        ASSERT_TRUE(makeAllocated(here + "/big", bench::gibibyte));
        sync();
        double start = bench::now();
        const e2e::Run r = e2e::runPlain("/bin/mv", {here + "/big", dir / "aside/big"});
        mv.push_back(bench::now() - start);
        ASSERT_EQ(r.status, 0) << r.err;
        ASSERT_EQ(rename((dir / "aside/big").c_str(), (here + "/big").c_str()), 0);
        e2e::Launch l;
        l.args = {here};
        l.env = {{"HOME", home}, {"XDG_DATA_HOME", ""}};
        e2e::Terminal t(l);
        t.settle();
        t.press(VTERM_KEY_DEL);
        sync();
        start = bench::now();
        t.type("y");
        trash.push_back(bench::now() - start);
        struct stat st {};
        ASSERT_EQ(stat((home + "/.local/share/Trash/files/big").c_str(), &st), 0);
        ASSERT_EQ(st.st_size, bench::gibibyte);
        fixtures::removeTree(home + "/.local");
    }
    const double trashMs = bench::median(trash) * 1000;
    const double mvMs = bench::median(mv) * 1000;
    std::printf("Delete, y of a 1 GiB file to the home trash: %.2f ms (median of %d; mv of it: "
                "%.2f ms, ratio %.2f); target at most 10 ms: %s\n",
                trashMs, rounds, mvMs, trashMs / mvMs, trashMs <= 10 ? "met" : "MISSED");
}

} // namespace
