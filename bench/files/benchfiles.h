// Big files for the benchmarks: where they go, making them, and the
// program's CPU time.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace bench {

constexpr long long mebibyte = 1LL << 20;
constexpr long long gibibyte = 1LL << 30;

// Where the big files go: $DIRPAD_BENCH_DIR, else /tmp.
std::string benchBase();
// Free bytes on the file system that holds path.
long long freeBytes(const std::string &path);
// Writes a text file of exactly size bytes: numbered lines of 64 bytes.
bool writeTextFile(const std::string &path, long long size);
// Reads the whole file once, so it is in the page cache.
void readThrough(const std::string &path);
// CPU time (user and system) the process has used so far, in nanoseconds.
long long cpuNanos(pid_t pid);
// Seconds on a steady clock.
double now();
// The middle value.
double median(std::vector<double> values);

} // namespace bench
