// Start-up benchmark: instructions from the start of dirpad to its first
// idle screen and "q", on a small and a very large directory, and the CPU
// time of Page Down there, beside the time that `ls -f` takes.

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "benchfiles.h"
#include "fixtures.h"
#include "harness.h"

namespace {

constexpr int smallEntries = 20;
constexpr int largeEntries = 100000;
constexpr int pageDowns = 20;
constexpr int repeats = 5; // timed runs; the median is shown

// Total instructions callgrind counted for start, first idle screen, "q".
long long instructionsToFirstScreen(const std::string &dir, const std::string &outDir) {
    const std::string outFile = outDir + "/callgrind.out";
    e2e::Launch l;
    l.program = "/usr/bin/valgrind";
    l.args = {"--tool=callgrind", "--callgrind-out-file=" + outFile, e2e::dirpadPath(), dir};
    {
        e2e::Terminal t(l);
        t.settle();
        t.type("q");
        if (t.waitExit() != 0)
            std::fprintf(stderr, "valgrind run failed:\n%s", t.stderrText().c_str());
    }
    std::FILE *f = std::fopen(outFile.c_str(), "r");
    if (f == nullptr)
        return -1;
    char line[512];
    long long total = -1;
    while (std::fgets(line, sizeof line, f) != nullptr) {
        if (std::sscanf(line, "summary: %lld", &total) == 1 ||
            std::sscanf(line, "totals: %lld", &total) == 1)
            break;
    }
    std::fclose(f);
    return total;
}

struct Native {
    double firstScreenMs; // CPU time from exec to the first idle screen
    double firstPageMs;   // CPU time of the first Page Down, which reads the rest of the directory
    double pageDownMs;    // CPU time of one later Page Down, averaged over pageDowns
};

Native timeNative(const std::string &dir) {
    e2e::Launch l;
    l.args = {dir};
    e2e::Terminal t(l);
    t.settle();
    const long long first = bench::cpuNanos(t.pid());
    // The first screen shows once its page is read; the first key that
    // needs more reads the rest of the directory, once.
    t.press(VTERM_KEY_PAGEDOWN);
    const long long firstPage = bench::cpuNanos(t.pid());
    for (int i = 0; i < pageDowns; ++i)
        t.press(VTERM_KEY_PAGEDOWN);
    const long long after = bench::cpuNanos(t.pid());
    t.type("q");
    t.waitExit();
    return {first / 1e6, (firstPage - first) / 1e6, (after - firstPage) / 1e6 / pageDowns};
}

// CPU time of `ls -f dir`, its output thrown away.
double timeLs(const std::string &dir) {
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        execl("/bin/ls", "ls", "-f", dir.c_str(), static_cast<char *>(nullptr));
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    const auto ms = [](const timeval &tv) { return tv.tv_sec * 1e3 + tv.tv_usec / 1e3; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

int runBenchmarks() {
    const bool haveValgrind = access("/usr/bin/valgrind", X_OK) == 0;
    fixtures::TempDir small;
    fixtures::makeEntries(small.path(), smallEntries);
    fixtures::TempDir large;
    fixtures::makeEntries(large.path(), largeEntries, "entry");
    fixtures::TempDir scratch;

    if (haveValgrind) {
        std::printf("instructions, start to first screen and q, %d entries: %lld (target <= "
                    "4000000)\n",
                    smallEntries, instructionsToFirstScreen(small.path(), scratch.path()));
        std::printf("instructions, start to first screen and q, %d entries: %lld\n", largeEntries,
                    instructionsToFirstScreen(large.path(), scratch.path()));
    } else {
        std::printf("valgrind not installed: instruction counts skipped\n");
    }
    std::vector<double> first, firstPage, page, ls;
    for (int i = 0; i < repeats; ++i) {
        const Native n = timeNative(large.path());
        first.push_back(n.firstScreenMs);
        firstPage.push_back(n.firstPageMs);
        page.push_back(n.pageDownMs);
        ls.push_back(timeLs(large.path()));
    }
    std::printf("CPU ms to first screen, %d entries: %.2f (ls -f takes %.2f; target: no more)\n",
                largeEntries, bench::median(first), bench::median(ls));
    std::printf("CPU ms of the first Page Down, which reads the rest, %d entries: %.2f (with the "
                "first screen: %.2f; ls -f %.2f)\n",
                largeEntries, bench::median(firstPage),
                bench::median(first) + bench::median(firstPage), bench::median(ls));
    std::printf("CPU ms per later Page Down, %d entries: %.3f (target < 1)\n", largeEntries,
                bench::median(page));
    return 0;
}

} // namespace

int main() {
    setenv("DIRPAD_E2E_TIMEOUT_MS", "120000", 0); // valgrind starts slowly
    try {
        return runBenchmarks();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "benchmark stopped: %s\n", e.what());
        return 1;
    }
}
