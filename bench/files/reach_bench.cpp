// Reaching far in one key, against the tool doing the same work in the same
// run: End on a 2 GiB file (against two Page Downs and wc -l), a search
// 190 MB into a 200 MB file and through 2 GiB (against grep -c -F), and a
// find in a directory of 1,000,000 entries (against ls -f | grep -F); and
// a key deep in a long line against one at its start; and the listing of
// 1,000,000 entries: Page Down and Page Up deep in it against the same key
// at its top, its first screen against ls -f, its sorts against ls -1 and
// ls -lt, and its peak memory against theirs.
// Wall-clock times from the key to the idle screen, medians of a few runs.

#include <fcntl.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "benchfiles.h"
#include "fixtures.h"
#include "harness.h"

namespace {

constexpr int rounds = 3;

// Seconds a shell command takes, its output thrown away.
double commandSeconds(const std::string &command) {
    const double start = bench::now();
    const int status = std::system((command + " >/dev/null").c_str());
    EXPECT_NE(status, -1);
    return bench::now() - start;
}

// Seconds glibc's memmem takes to look for needle through the whole file,
// mapped and read once before: the floor of a search over the same bytes.
double memmemSeconds(const std::string &path, const char *needle) {
    const int fd = open(path.c_str(), O_RDONLY);
    struct stat st {};
    if (fd < 0 || fstat(fd, &st) != 0)
        return 0;
    const size_t size = static_cast<size_t>(st.st_size);
    void *map = mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
    close(fd);
    if (map == MAP_FAILED)
        return 0;
    const double start = bench::now();
    const void *found = memmem(map, size, needle, std::strlen(needle));
    const double took = bench::now() - start;
    EXPECT_EQ(found, nullptr);
    munmap(map, size);
    return took;
}

e2e::Launch viewing(const std::string &path) {
    e2e::Launch l;
    l.args = {path};
    return l;
}

// Seconds from the key to the idle screen.
double keySeconds(e2e::Terminal &t, VTermKey key) {
    const double start = bench::now();
    t.press(key);
    return bench::now() - start;
}

void report(const char *what, double ours, const char *peer, double theirs, double target) {
    const double ratio = ours / theirs;
    std::printf("%s: %.1f ms; %s %.1f ms; ratio %.2f (target <= %.2f): %s\n", what, ours * 1e3,
                peer, theirs * 1e3, ratio, target, ratio <= target ? "met" : "MISSED");
}

TEST(ReachBench, EndOfATwoGibibyteFile) {
    const std::string base = bench::benchBase();
    if (bench::freeBytes(base) < 3 * bench::gibibyte)
        GTEST_SKIP() << "needs 3 GiB free in " << base;
    const std::string path = base + "/dirpad-bench-end.txt";
    ASSERT_TRUE(bench::writeTextFile(path, 2 * bench::gibibyte));
    bench::readThrough(path);
    std::vector<double> end;
    std::vector<double> pages;
    std::vector<double> wc;
    for (int r = 0; r < rounds; ++r) {
        e2e::Terminal t(viewing(path));
        t.settle();
        t.type("v");
        pages.push_back(keySeconds(t, VTERM_KEY_PAGEDOWN) + keySeconds(t, VTERM_KEY_PAGEDOWN));
        end.push_back(keySeconds(t, VTERM_KEY_END));
        wc.push_back(commandSeconds("wc -l " + path));
    }
    unlink(path.c_str());
    // End counts the lines too; the page itself comes from the backward search.
    report("End on 2 GiB, shown and counted", bench::median(end), "wc -l", bench::median(wc), 1.0);
    std::printf("  two Page Downs take %.1f ms\n", bench::median(pages) * 1e3);
}

TEST(ReachBench, SearchFarIntoAFile) {
    const std::string base = bench::benchBase();
    if (bench::freeBytes(base) < 3 * bench::gibibyte)
        GTEST_SKIP() << "needs 3 GiB free in " << base;
    const std::string near = base + "/dirpad-bench-search.txt";
    const std::string far = base + "/dirpad-bench-search2.txt";
    ASSERT_TRUE(bench::writeTextFile(near, 200 * 1000 * 1000));
    ASSERT_TRUE(bench::writeTextFile(far, 2 * bench::gibibyte));
    const int fd = open(near.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(pwrite(fd, "Qneedle", 7, 190 * 1000 * 1000), 7);
    close(fd);
    bench::readThrough(near);
    bench::readThrough(far);
    std::vector<double> ours;
    std::vector<double> oursFar;
    std::vector<double> oursFolded;
    std::vector<double> grep;
    std::vector<double> grepFar;
    std::vector<double> memmemFar;
    for (int r = 0; r < rounds; ++r) {
        for (const std::string *path : {&near, &far}) {
            e2e::Terminal t(viewing(*path));
            t.settle();
            t.type("v/Qneedle");
            (path == &near ? ours : oursFar).push_back(keySeconds(t, VTERM_KEY_ENTER));
        }
        {
            e2e::Terminal t(viewing(far));
            t.settle();
            t.type("v/qneedle"); // no capital: either case
            oursFolded.push_back(keySeconds(t, VTERM_KEY_ENTER));
        }
        memmemFar.push_back(memmemSeconds(far, "Qneedle"));
        grep.push_back(commandSeconds("grep -c -F Qneedle " + near));
        grepFar.push_back(commandSeconds("grep -c -F Qneedle " + far));
    }
    unlink(near.c_str());
    unlink(far.c_str());
    report("search 190 MB into 200 MB", bench::median(ours), "grep -c -F", bench::median(grep),
           1.0);
    std::printf("  (the target is half of less's time for the same search, not run here)\n");
    report("search through 2 GiB", bench::median(oursFar), "grep -c -F", bench::median(grepFar),
           1.0);
    report("search through 2 GiB, exact", bench::median(oursFar), "memmem",
           bench::median(memmemFar), 1.0);
    report("search through 2 GiB, either case", bench::median(oursFolded), "memmem",
           bench::median(memmemFar), 1.5);
}

TEST(ReachBench, AKeyDeepInALongLine) {
    const std::string base = bench::benchBase();
    if (bench::freeBytes(base) < 200 * 1000 * 1000)
        GTEST_SKIP() << "needs 200 MB free in " << base;
    const std::string path = base + "/dirpad-bench-longline.txt";
    {
        // One line of 50 MB, a mark 40 MB into it.
        std::string line(50 * 1000 * 1000, 'x');
        for (size_t i = 0; i < line.size(); i += 61)
            line[i] = static_cast<char>('a' + i % 26);
        line.replace(40 * 1000 * 1000, 5, "Qmark");
        line += '\n';
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(write(fd, line.data(), line.size()), static_cast<ssize_t>(line.size()));
        close(fd);
    }
    bench::readThrough(path);
    std::vector<double> start;
    std::vector<double> deep;
    std::vector<double> reach;
    for (int r = 0; r < rounds; ++r) {
        e2e::Terminal t(viewing(path));
        t.settle();
        t.type("v");
        start.push_back(keySeconds(t, VTERM_KEY_DOWN));
        t.type("/Qmark");
        reach.push_back(keySeconds(t, VTERM_KEY_ENTER));
        EXPECT_NE(t.dump().find("Qmark"), std::string::npos) << t.dump();
        deep.push_back(keySeconds(t, VTERM_KEY_DOWN));
    }
    unlink(path.c_str());
    report("Down 40 MB into a 50 MB line", bench::median(deep), "Down at its start",
           bench::median(start), 1.5);
    std::printf("  the search that reaches the row takes %.1f ms\n", bench::median(reach) * 1e3);
}

// The entries of the directory benchmarks: DIRPAD_BENCH_ENTRIES, or 1,000,000.
int benchEntries() {
    const char *count = std::getenv("DIRPAD_BENCH_ENTRIES");
    return count != nullptr ? std::atoi(count) : 1000000;
}

// A directory made afresh with entries files "entry000000" on; sized, each
// holds 0 to 6 bytes, so that an order by size has something to sort.
bool makeEntries(const std::string &dir, int entries, bool sized) {
    fixtures::removeTree(dir);
    fixtures::makeDir(dir);
    for (int i = 0; i < entries; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "/entry%06d", i);
        const int fd = open((dir + name).c_str(), O_WRONLY | O_CREAT, 0600);
        if (fd < 0)
            return false;
        const size_t bytes = sized ? static_cast<size_t>(i % 7) : 0;
        const bool written = write(fd, name, bytes) == static_cast<ssize_t>(bytes);
        close(fd);
        if (!written)
            return false;
    }
    return true;
}

TEST(ReachBench, FindInAMillionEntries) {
    const int entries = benchEntries();
    const std::string dir = bench::benchBase() + "/dirpad-bench-entries";
    ASSERT_TRUE(makeEntries(dir, entries, false));
    char last[32];
    std::snprintf(last, sizeof last, "entry%06d", entries - 1);
    std::vector<double> ours;
    std::vector<double> peer;
    for (int r = 0; r < rounds; ++r) {
        e2e::Launch l;
        l.args = {dir};
        e2e::Terminal t(l);
        t.settle();
        t.type(std::string("/") + last);
        ours.push_back(keySeconds(t, VTERM_KEY_ENTER));
        peer.push_back(commandSeconds("ls -f " + dir + " | grep -F " + last));
    }
    fixtures::removeTree(dir);
    report("find the last of the entries", bench::median(ours), "ls -f | grep -F",
           bench::median(peer), 1.0);
}

// A peer run on its own: its wall time and its peak resident memory.
struct PeerRun {
    double seconds = 0;
    long maxRssKb = 0;
};

PeerRun runPeer(const std::vector<std::string> &argv) {
    std::vector<char *> args;
    for (const std::string &a : argv)
        args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    PeerRun run;
    const double start = bench::now();
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        execvp(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    run.seconds = bench::now() - start;
    run.maxRssKb = usage.ru_maxrss;
    return run;
}

// The program's peak resident memory so far, from /proc.
long peakRssKb(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0)
            return std::atol(line.c_str() + 6);
    }
    return -1;
}

// Seconds from a typed key to the idle screen.
double typedSeconds(e2e::Terminal &t, const char *key) {
    const double start = bench::now();
    t.type(key);
    return bench::now() - start;
}

double medianKey(e2e::Terminal &t, VTermKey key, int times) {
    std::vector<double> keys;
    for (int i = 0; i < times; ++i)
        keys.push_back(keySeconds(t, key));
    return bench::median(keys);
}

TEST(ReachBench, ListingAMillionEntries) {
    const int entries = benchEntries();
    const std::string dir = bench::benchBase() + "/dirpad-bench-listing";
    ASSERT_TRUE(makeEntries(dir, entries, true));
    // Last changed long ago, as a directory browsed is: a change within the
    // second of a read would have it read again at every key.
    const timespec old[2] = {{time(nullptr) - 3600, 0}, {time(nullptr) - 3600, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, dir.c_str(), old, 0), 0);
    runPeer({"ls", "-f", dir}); // the directory in the cache for every run alike
    char middle[32];
    std::snprintf(middle, sizeof middle, "entry%06d", entries / 2);
    std::vector<double> first, lsF, downTop, upTop, downMiddle, upMiddle, downEnd, upEnd;
    std::vector<double> byName, byTime, bySize, lsOne, lsLt;
    long ours = 0;
    long lsOnePeak = 0;
    long lsLtPeak = 0;
    for (int r = 0; r < rounds; ++r) {
        e2e::Launch l;
        l.args = {dir};
        const double start = bench::now();
        e2e::Terminal t(l);
        t.settle();
        first.push_back(bench::now() - start);
        const PeerRun f = runPeer({"ls", "-f", dir});
        lsF.push_back(f.seconds);
        downTop.push_back(medianKey(t, VTERM_KEY_PAGEDOWN, 5));
        upTop.push_back(medianKey(t, VTERM_KEY_PAGEUP, 5));
        t.type(std::string("/") + middle);
        t.press(VTERM_KEY_ENTER);
        downMiddle.push_back(medianKey(t, VTERM_KEY_PAGEDOWN, 5));
        upMiddle.push_back(medianKey(t, VTERM_KEY_PAGEUP, 5));
        t.press(VTERM_KEY_END);
        upEnd.push_back(medianKey(t, VTERM_KEY_PAGEUP, 5));
        downEnd.push_back(medianKey(t, VTERM_KEY_PAGEDOWN, 5));
        byName.push_back(typedSeconds(t, "s"));
        byTime.push_back(typedSeconds(t, "s"));
        bySize.push_back(typedSeconds(t, "s"));
        EXPECT_NE(t.row(0).find("[size]"), std::string::npos) << t.dump();
        ours = std::max(ours, peakRssKb(t.pid()));
        const PeerRun one = runPeer({"ls", "-1", dir});
        const PeerRun lt = runPeer({"ls", "-lt", dir});
        lsOne.push_back(one.seconds);
        lsLt.push_back(lt.seconds);
        lsOnePeak = std::max(lsOnePeak, one.maxRssKb);
        lsLtPeak = std::max(lsLtPeak, lt.maxRssKb);
    }
    fixtures::removeTree(dir);
    const double top = bench::median(downTop);
    report("Page Down halfway", bench::median(downMiddle), "Page Down at the top", top, 1.5);
    report("Page Down at the end", bench::median(downEnd), "Page Down at the top", top, 1.5);
    report("Page Up halfway", bench::median(upMiddle), "Page Up at the top", bench::median(upTop),
           1.5);
    report("Page Up at the end", bench::median(upEnd), "Page Up at the top", bench::median(upTop),
           1.5);
    report("first screen, directory order", bench::median(first), "ls -f", bench::median(lsF), 1.0);
    report("sort by name", bench::median(byName), "ls -1", bench::median(lsOne), 1.0);
    report("sort by time", bench::median(byTime), "ls -lt", bench::median(lsLt), 1.0);
    report("sort by size", bench::median(bySize), "ls -lt", bench::median(lsLt), 1.0);
    // Ours after all three orders, against the smaller of the two peers.
    const long lsPeak = std::min(lsOnePeak, lsLtPeak);
    std::printf("peak memory: %ld KiB; ls -1 %ld KiB, ls -lt %ld KiB; ratio to the smaller %.2f "
                "(target <= 1.00): %s\n",
                ours, lsOnePeak, lsLtPeak, static_cast<double>(ours) / static_cast<double>(lsPeak),
                ours <= lsPeak ? "met" : "MISSED");
    std::printf("  (LC_ALL %s, LANG %s)\n", std::getenv("LC_ALL") ? std::getenv("LC_ALL") : "unset",
                std::getenv("LANG") ? std::getenv("LANG") : "unset");
}

} // namespace
