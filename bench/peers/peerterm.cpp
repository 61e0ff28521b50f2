// The pseudo-terminal driver of the peer benchmark. Unlike the screen
// tests' harness it needs no knowledge of how a program reads its keys (a
// peer may read another descriptor, or poll with a timer): a key is done
// when its bytes are read, the program sleeps and the terminal is quiet.

#include "peerterm.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utmp.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "benchfiles.h"
#include "fixtures.h"

namespace peers {

namespace {

constexpr int quietPolls = 3; // polls of quietMs with no output end a key
constexpr int quietMs = 4;

// The program's state letter from /proc/PID/stat ('S' while it sleeps).
char processState(pid_t pid) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
    std::FILE *f = std::fopen(path, "r");
    if (f == nullptr)
        return '?';
    char state = '?';
    if (std::fscanf(f, "%*d (%*[^)]) %c", &state) != 1)
        state = '?';
    std::fclose(f);
    return state;
}

// Write calls made so far, from /proc/PID/io.
long long writeCalls(pid_t pid) {
    return fixtures::procCount(pid, "io", "syscw");
}

} // namespace

PeerTerm::PeerTerm(const std::vector<std::string> &argv, int rows, int cols) {
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(cols);
    if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) {
        std::perror("openpty");
        std::exit(1);
    }
    child = fork();
    if (child == 0) {
        close(master);
        login_tty(slave);
        setenv("TERM", "xterm-256color", 1);
        setenv("LESSHISTFILE", "-", 1);
        unsetenv("LESS");
        std::vector<char *> args;
        for (const std::string &a : argv)
            args.push_back(const_cast<char *>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    settle();
}

PeerTerm::~PeerTerm() {
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    close(master);
    close(slave);
}

void PeerTerm::drain(int waitMs) {
    pollfd fd{master, POLLIN, 0};
    gotOutput = false;
    if (poll(&fd, 1, waitMs) <= 0)
        return;
    char chunk[65536];
    ssize_t n = 0;
    while ((n = read(master, chunk, sizeof chunk)) > 0) {
        receivedBytes += n;
        gotOutput = true;
    }
}

bool PeerTerm::isQuiet() const {
    int pending = 0;
    return ioctl(slave, TIOCINQ, &pending) == 0 && pending == 0 && processState(child) == 'S';
}

void PeerTerm::settle() {
    int quiet = 0;
    while (quiet < quietPolls) {
        drain(quietMs);
        quiet = !gotOutput && isQuiet() ? quiet + 1 : 0;
    }
}

void PeerTerm::sendAhead(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = write(master, bytes.data(), bytes.size());
        if (n > 0)
            bytes.remove_prefix(static_cast<size_t>(n));
        else
            drain(1);
    }
}

void PeerTerm::send(std::string_view bytes) {
    sendAhead(bytes);
    settle();
}

Cost PeerTerm::measure(std::string_view key, int times) {
    const long long cpu0 = bench::cpuNanos(child);
    const long long bytes0 = receivedBytes;
    const long long writes0 = writeCalls(child);
    for (int i = 0; i < times; ++i)
        send(key);
    Cost c;
    c.cpuMicros = static_cast<double>(bench::cpuNanos(child) - cpu0) / 1000.0 / times;
    c.bytes = static_cast<double>(receivedBytes - bytes0) / times;
    c.writes = static_cast<double>(writeCalls(child) - writes0) / times;
    return c;
}

} // namespace peers
