// The monotonic clock that long work looks at to know when to show its
// progress and look at the keys: the copies, the viewer's long reads and the
// listing's reads.
#pragma once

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
