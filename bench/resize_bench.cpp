// Resize benchmark: the CPU time and the bytes written to the terminal of one
// change of the terminal's size, in the listing, the viewer and the editor,
// at 80x24 and 200x50, each beside what a fresh start at that size takes to
// paint its first screen in the same mode.

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "benchfiles.h"
#include "fixtures.h"
#include "harness.h"

namespace {

constexpr int resizes = 21; // timed resizes to the size measured; the median is shown

struct Size {
    int rows;
    int cols;
};

struct Cost {
    double cpuMs; // CPU time of the program
    double bytes; // bytes it wrote, nearly all of them to the terminal
};

// Bytes the process has written so far, from /proc/PID/io.
long long bytesWritten(pid_t pid) {
    return fixtures::procCount(pid, "io", "wchar");
}

enum class Mode { listing, viewer, editor };

const char *nameOf(Mode m) {
    switch (m) {
    case Mode::listing: return "listing";
    case Mode::viewer: return "viewer";
    case Mode::editor: return "editor";
    }
    return "?";
}

std::unique_ptr<e2e::Terminal> startIn(Mode m, Size s, const std::string &dir,
                                       const std::string &file) {
    e2e::Launch l;
    l.args = {m == Mode::listing ? dir : file};
    l.rows = s.rows;
    l.cols = s.cols;
    auto t = std::make_unique<e2e::Terminal>(l);
    t->settle();
    t->type(m == Mode::editor ? "e" : "v");
    return t;
}

// What the first screen of a fresh start costs, up to its idle point.
Cost firstScreen(Mode m, Size s, const std::string &dir, const std::string &file) {
    e2e::Launch l;
    l.args = {m == Mode::listing ? dir : file};
    l.rows = s.rows;
    l.cols = s.cols;
    std::vector<double> cpu;
    std::vector<double> bytes;
    for (int i = 0; i < 5; ++i) {
        e2e::Terminal t(l);
        t.settle();
        if (m != Mode::listing) {
            // The question is the first screen; the mode's is the next.
            const long long c0 = bench::cpuNanos(t.pid());
            const long long b0 = bytesWritten(t.pid());
            t.type(m == Mode::editor ? "e" : "v");
            cpu.push_back((bench::cpuNanos(t.pid()) - c0) / 1e6);
            bytes.push_back(static_cast<double>(bytesWritten(t.pid()) - b0));
        } else {
            cpu.push_back(bench::cpuNanos(t.pid()) / 1e6);
            bytes.push_back(static_cast<double>(bytesWritten(t.pid())));
        }
    }
    return {bench::median(cpu), bench::median(bytes)};
}

// One resize to s, from a size one row and one column smaller.
Cost oneResize(Mode m, Size s, const std::string &dir, const std::string &file) {
    const auto t = startIn(m, s, dir, file);
    std::vector<double> cpu;
    std::vector<double> bytes;
    for (int i = 0; i < resizes; ++i) {
        t->resize(s.rows - 1, s.cols - 1);
        const long long c0 = bench::cpuNanos(t->pid());
        const long long b0 = bytesWritten(t->pid());
        t->resize(s.rows, s.cols);
        cpu.push_back((bench::cpuNanos(t->pid()) - c0) / 1e6);
        bytes.push_back(static_cast<double>(bytesWritten(t->pid()) - b0));
    }
    return {bench::median(cpu), bench::median(bytes)};
}

int runBenchmarks() {
    fixtures::TempDir dir;
    fixtures::makeEntries(dir.path(), 100);
    const std::string file = dir / "text.txt";
    bench::writeTextFile(file, 64 * 1000);
    for (const Size s : {Size{24, 80}, Size{50, 200}}) {
        for (const Mode m : {Mode::listing, Mode::viewer, Mode::editor}) {
            const Cost resize = oneResize(m, s, dir.path(), file);
            const Cost fresh = firstScreen(m, s, dir.path(), file);
            std::printf("resize to %dx%d, %s: %.3f CPU ms, %.0f bytes; first screen of a fresh "
                        "start %.3f ms, %.0f bytes (ratios %.2f, %.2f)\n",
                        s.cols, s.rows, nameOf(m), resize.cpuMs, resize.bytes, fresh.cpuMs,
                        fresh.bytes, resize.cpuMs / fresh.cpuMs, resize.bytes / fresh.bytes);
        }
    }
    return 0;
}

} // namespace

int main() {
    try {
        return runBenchmarks();
    } catch (const e2e::Timeout &) {
        return 1;
    }
}
