// A program in a pseudo-terminal of its own, driven key by key, with what
// each key cost it: CPU time, bytes to the terminal and write calls.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

namespace peers {

// What a run of keys cost, per key.
struct Cost {
    double cpuMicros = 0; // user and system CPU time
    double bytes = 0;     // bytes the program sent to the terminal
    double writes = 0;    // write calls the program made
};

class PeerTerm {
  public:
    // Starts argv[0] (a path) with TERM=xterm-256color at rows by cols.
    PeerTerm(const std::vector<std::string> &argv, int rows = 24, int cols = 80);
    ~PeerTerm();
    PeerTerm(const PeerTerm &) = delete;
    PeerTerm &operator=(const PeerTerm &) = delete;

    // Sends bytes, then waits until the program has read them all, sleeps,
    // and has sent nothing more for a while.
    void send(std::string_view bytes);
    // Sends bytes without waiting for the program to finish with them;
    // the next send or settle waits.
    void sendAhead(std::string_view bytes);
    void settle();
    // Sends key `times` times, each settled, and returns the cost per key.
    Cost measure(std::string_view key, int times);
    // The program's process.
    pid_t pid() const { return child; }
    // The screen bytes received so far.
    long long received() const { return receivedBytes; }

  private:
    void drain(int waitMs);
    bool isQuiet() const;
    pid_t child = -1;
    int master = -1;
    int slave = -1;
    long long receivedBytes = 0;
    bool gotOutput = false;
};

// The key sequences an xterm sends.
inline constexpr std::string_view pageDown = "\x1b[6~";
inline constexpr std::string_view pageUp = "\x1b[5~";
inline constexpr std::string_view down = "\x1b[B";
inline constexpr std::string_view up = "\x1b[A";
inline constexpr std::string_view end = "\x1bOF"; // as the keypad sends it
inline constexpr std::string_view right = "\x1b[C";

} // namespace peers
