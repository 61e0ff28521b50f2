// A long copy or paste run a block at a time: between blocks it shows how
// far it has come on the notice row and reads the keys typed, Esc stopping
// it. The copy itself is the file-system unit's; this unit only looks in.

#include "terminal/copyprogress.h"

#include <curses.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "terminal/clock.h"
#include "terminal/keys.h"
#include "terminal/notice.h"

namespace {

constexpr long long showAfterNs = 500'000'000; // a copy this long shows its progress
constexpr long long showEveryNs = 100'000'000; // and redraws it at most this often
constexpr long long lookEveryNs = 50'000'000;  // keys are looked at this often at least
constexpr off_t leastStep = 64 << 10;          // steps shrink no further on a slow file system
constexpr off_t wholeStep = 16 << 20;          // a whole block, as the copy takes it

// An amount in decimal units with one decimal: "512 B", "1.2 GB".
void formatBytes(char *out, size_t capacity, double bytes) {
    static constexpr const char *units[] = {"B", "kB", "MB", "GB", "TB"};
    int unit = 0;
    while (bytes >= 1000.0 && unit < 4) {
        bytes /= 1000.0;
        ++unit;
    }
    if (unit == 0)
        std::snprintf(out, capacity, "%.0f %s", bytes, units[unit]);
    else
        std::snprintf(out, capacity, "%.1f %s", bytes, units[unit]);
}

void drawProgress(const CopyProgress &p, long long done, long long total, const timespec &at) {
    const double seconds = static_cast<double>(nanosBetween(p.started, at)) / 1e9;
    char rate[32];
    formatBytes(rate, sizeof rate, seconds > 0 ? static_cast<double>(done) / seconds : 0.0);
    char amount[32];
    if (total > 0)
        std::snprintf(amount, sizeof amount, "%lld%%", std::min(done, total) * 100 / total);
    else
        formatBytes(amount, sizeof amount, static_cast<double>(done));
    // The name is what a narrow row shortens, after the verb and a space.
    char text[1024];
    const int n = std::snprintf(text, sizeof text, "%s %s  %s  %s/s", p.verb, p.name, amount, rate);
    if (n > 0)
        showNamedNotice(NoticeKind::plain, text, std::strlen(p.verb) + 1, std::strlen(p.name));
    // stdscr first, then the window: the cursor stays where it rests.
    wnoutrefresh(stdscr);
    if (p.win != nullptr)
        wnoutrefresh(p.win);
    doupdate();
}

// Reads the keys typed so far without waiting: Esc cancels, others are
// held, as many as can be given back; the rest are left unread.
void takeTypedKeys(CopyProgress &p) {
    // Looked at first without reading, so a copy with no key typed never
    // sits in a read of the terminal.
    if (p.win == nullptr || !isKeyWaiting())
        return;
    // A key taken from those given back earlier makes room for itself.
    while (p.heldCount < roomToGiveBack()) {
        const int key = readWaitingKey(p.win);
        if (key == ERR)
            return;
        if (key == keyEscape || key == keyCtrlC) {
            p.cancelled = true;
            return;
        }
        p.held[p.heldCount++] = key;
    }
}

// Looks in between blocks: false once Esc or Ctrl-C was pressed.
bool lookInOnCopy(CopyProgress &p, long long done, long long total) {
    const timespec at = monotonicNow();
    if (nanosBetween(p.lastLook, at) >= lookEveryNs) {
        p.lastLook = at;
        takeTypedKeys(p);
    }
    if (p.cancelled)
        return false;
    if (nanosBetween(p.started, at) < showAfterNs)
        return true;
    if (!p.shown || nanosBetween(p.lastShown, at) >= showEveryNs) {
        drawProgress(p, done, total, at);
        p.shown = true;
        p.lastShown = at;
    }
    return true;
}

} // namespace

void startProgress(CopyProgress &p, const char *verb, const char *name, WINDOW *win) {
    p = CopyProgress{};
    p.verb = verb;
    p.name = name;
    p.win = win;
    p.started = monotonicNow();
    p.lastLook = p.started;
    p.steps = FittedSteps{wholeStep, leastStep, wholeStep}; // whole blocks until one takes long
}

// Fits the copy's next steps to how long this one took; a step as large as
// a whole block is a whole block.
void fitStep(BlockCopy &blocks, CopyProgress &p, long long moved, long long took) {
    fitSteps(p.steps, moved, took);
    blocks.stepLimit = p.steps.size >= wholeStep ? 0 : static_cast<size_t>(p.steps.size);
}

CopyStep runWatchedCopy(BlockCopy &blocks, CopyProgress &p) {
    for (;;) {
        const long long before = blocks.done;
        const timespec began = monotonicNow();
        const CopyStep step = copyNextBlock(blocks);
        if (step != CopyStep::more)
            return step;
        fitStep(blocks, p, blocks.done - before, nanosBetween(began, monotonicNow()));
        if (!lookInOnCopy(p, blocks.done, blocks.total))
            return CopyStep::failed;
    }
}

void endProgress(CopyProgress &p) {
    if (p.shown)
        clearNotice();
    // They fit: takeTypedKeys held no more than there was room for.
    (void)putBackKeys(p.held, p.heldCount);
    p.heldCount = 0;
}
