// Benchmark of one full editor pass (display-line start, draw, status rows,
// the key read's terminal update) and one key, on a 1 MiB text at 80 by 24,
// with curses writing to a pseudo-terminal whose output is drained and
// counted: typing at the start of line 6, and Page Down from the top.

#include <benchmark/benchmark.h>
#include <curses.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <thread>

#include "editor/state.h"
#include "terminal/keys.h"

namespace {

constexpr int screenRows = 24;
constexpr int screenCols = 80;
constexpr int typingRoom = 200;        // bytes of the 1 MiB buffer kept free for typed keys
constexpr int typedBeforeReset = 60;   // keys typed into line 6 before it is restored
constexpr int pagesBeforeReset = 1000; // Page Down presses before going back to the top

// Output bytes the terminal received, counted by the drain thread.
std::atomic<long long> drained{0};

// The terminal side: a pseudo-terminal whose master is read and counted
// by a thread of its own, so the editor's thread never waits on it.
struct Terminal {
    int master = -1;
    int slave = -1;
    SCREEN *screen = nullptr;
    std::thread drain;
};

Terminal &terminal() {
    static Terminal t = [] {
        Terminal made;
        winsize size{};
        size.ws_row = screenRows;
        size.ws_col = screenCols;
        if (openpty(&made.master, &made.slave, nullptr, nullptr, &size) != 0) {
            std::perror("openpty");
            std::exit(1);
        }
        made.drain = std::thread([fd = made.master] {
            char chunk[65536];
            ssize_t n = 0;
            while ((n = read(fd, chunk, sizeof chunk)) > 0)
                drained += n;
        });
        made.drain.detach();
        made.screen =
            newterm("xterm-256color", fdopen(made.slave, "w"), fdopen(dup(made.slave), "r"));
        noecho();
        raw();
        return made;
    }();
    return t;
}

// Waits until the drain thread has read everything written so far.
long long settledOutput() {
    long long last = -1;
    while (last != drained.load()) {
        last = drained.load();
        poll(nullptr, 0, 20);
    }
    return last;
}

// Lines of 0 to longest letters, filling the text up to the typing room.
void fillText(char *text, int longest) {
    std::mt19937 random(42);
    int at = 0;
    const int limit = textCapacity - typingRoom;
    while (at < limit - longest - 2) {
        const int length = static_cast<int>(random() % static_cast<unsigned>(longest + 1));
        for (int i = 0; i < length; ++i)
            text[at++] = static_cast<char>('a' + random() % 26);
        text[at++] = '\n';
    }
}

// An editor window over the whole text area, as run makes it.
void openEditor(Editor &ed, int longest) {
    terminal();
    fillText(ed.textBuffer.get(), longest);
    noteTextSize(ed);
    if (!openEditorWindow(ed))
        std::exit(1);
}

// The pass and the terminal update that the key read makes, then the key.
void passAndKey(Editor &ed, int key) {
    drawPass(ed);
    wrefresh(ed.editWin.get());
    handleKey(ed, key);
}

void reportPerKey(benchmark::State &state, long long bytesBefore) {
    const long long bytes = settledOutput() - bytesBefore;
    state.counters["bytes_per_key"] =
        benchmark::Counter(static_cast<double>(bytes), benchmark::Counter::kAvgIterations);
}

void typeAtLine6(benchmark::State &state) {
    Editor ed;
    openEditor(ed, static_cast<int>(state.range(0)));
    for (int i = 0; i < 5; ++i)
        passAndKey(ed, keyDown);
    const int startRow = ed.cursorRow;
    const int startCol = ed.cursorCol;
    const int startPos = ed.textPos;
    passAndKey(ed, keyRight); // leave the screen as the loop below finds it
    passAndKey(ed, keyLeft);
    const long long before = settledOutput();
    int typed = 0;
    for (auto _ : state) {
        passAndKey(ed, 'x');
        if (++typed == typedBeforeReset) {
            state.PauseTiming();
            for (; typed > 0; --typed)
                shiftElementsDown(ed.textBuffer.get(), ed.textSize, startPos, &ed.kept.changes);
            ed.cursorRow = startRow;
            ed.cursorCol = startCol;
            ed.textPos = startPos;
            state.ResumeTiming();
        }
    }
    reportPerKey(state, before);
}

void pageDownFromTop(benchmark::State &state) {
    Editor ed;
    openEditor(ed, static_cast<int>(state.range(0)));
    passAndKey(ed, keyRight);
    passAndKey(ed, keyLeft);
    const long long before = settledOutput();
    for (auto _ : state) {
        passAndKey(ed, keyPageDown);
        if (ed.topLine == pagesBeforeReset) {
            state.PauseTiming();
            ed.topLine = 0;
            ed.textPos = 0;
            ed.cursorCol = 1;
            state.ResumeTiming();
        }
    }
    reportPerKey(state, before);
}

} // namespace

// The argument is the longest line of the text: 68 letters fit a row of the
// 80-column screen's window; lines of up to 100 wrap, as line 6 then does.
BENCHMARK(typeAtLine6)->Arg(68)->Arg(100)->Unit(benchmark::kMicrosecond);
BENCHMARK(pageDownFromTop)->Arg(68)->Arg(100)->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    endwin();
    return 0;
}
