// The monotonic clock that long work looks at to know when to show its
// progress and look at the keys (the copies, the viewer's long reads and the
// listing's reads), and the steps such work takes, fitted to that clock.
#pragma once

#include <sys/types.h>
#include <time.h>

// Now, on the monotonic clock.
inline timespec monotonicNow() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t;
}

// Nanoseconds from one time to a later one.
inline long long nanosBetween(const timespec &from, const timespec &to) {
    return (static_cast<long long>(to.tv_sec) - from.tv_sec) * 1'000'000'000LL +
           (to.tv_nsec - from.tv_nsec);
}

// A step that takes longer than this halves the next ones; one that takes
// less than a fifth of it doubles them.
constexpr long long stepAimNs = 40'000'000;

// The size of the steps of long work, fitted to how long each took, so that
// the keys are looked at in time however slow the file system.
struct FittedSteps {
    off_t size;               // bytes the next step is to move
    off_t floor;              // the least a step moves; raised where smaller were no quicker
    off_t most;               // the most a step moves
    off_t longStep = 0;       // the last step that took too long, 0 for none
    long long longStepNs = 0; // how long it took
};

// Fits the next steps to the one just made, which moved bytes in took
// nanoseconds. Halving stops for good where a half step took about as long
// as the whole (each read waits the same whatever its size, as on a file
// system far away): smaller steps would only slow the work, and bring the
// looks at the keys no sooner.
inline void fitSteps(FittedSteps &f, off_t moved, long long took) {
    if (took > stepAimNs && moved > f.floor) {
        const bool wasQuicker =
            f.longStep == 0 || moved >= f.longStep || took * 5 < f.longStepNs * 4;
        if (!wasQuicker) {
            f.size = f.longStep;
            f.floor = f.longStep;
            return;
        }
        f.longStep = moved;
        f.longStepNs = took;
        f.size = moved / 2 > f.floor ? moved / 2 : f.floor;
    } else if (took < stepAimNs / 5 && moved >= f.size) {
        f.size = f.size * 2 < f.most ? f.size * 2 : f.most;
        f.longStep = 0;
    }
}
