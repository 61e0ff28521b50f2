// End-to-end harness: the program runs in a pseudo-terminal; its output is
// rendered by libvterm; keys come from libvterm's keyboard, as a terminal sends them.

#include "harness.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "fixtures.h"

extern char **environ;

namespace e2e {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int defaultTimeoutMs = 10000;
constexpr int pollSliceMs = 2; // how often the child's state is looked at while waiting

int timeoutMs() {
    const char *v = std::getenv("DIRPAD_E2E_TIMEOUT_MS");
    const int ms = v != nullptr ? std::atoi(v) : 0;
    return ms > 0 ? ms : defaultTimeoutMs;
}

Clock::time_point deadlineFromNow() {
    return Clock::now() + std::chrono::milliseconds(timeoutMs());
}

int statusOf(int wstatus) {
    if (WIFEXITED(wstatus))
        return WEXITSTATUS(wstatus);
    if (WIFSIGNALED(wstatus))
        return 128 + WTERMSIG(wstatus);
    return notExited;
}

// Encodes one code point at out[n]; returns the new length. out has room
// for four more bytes.
size_t putUtf8(char *out, size_t n, uint32_t c) {
    if (c < 0x80) {
        out[n++] = static_cast<char>(c);
    } else if (c < 0x800) {
        out[n++] = static_cast<char>(0xC0 | (c >> 6));
        out[n++] = static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out[n++] = static_cast<char>(0xE0 | (c >> 12));
        out[n++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out[n++] = static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out[n++] = static_cast<char>(0xF0 | (c >> 18));
        out[n++] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out[n++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out[n++] = static_cast<char>(0x80 | (c & 0x3F));
    }
    return n;
}

bool isOverridden(const Launch &launch, std::string_view entry) {
    const size_t eq = entry.find('=');
    const std::string_view name = entry.substr(0, eq);
    if (name == "TERM" || name == "LINES" || name == "COLUMNS")
        return true; // TERM comes from the launch; the size from the terminal
    for (const auto &[key, value] : launch.env) {
        if (key == name)
            return true;
    }
    return false;
}

// The child's environment: ours, less the size variables that would
// override the terminal's, with TERM and the launch's variables applied.
std::vector<std::string> childEnvironment(const Launch &launch) {
    std::vector<std::string> env;
    bool hasLocale = false;
    for (char **e = environ; *e != nullptr; ++e) {
        if (!isOverridden(launch, *e))
            env.emplace_back(*e);
    }
    if (launch.term)
        env.push_back("TERM=" + *launch.term);
    for (const auto &[key, value] : launch.env) {
        env.push_back(key + "=" + value);
        hasLocale = hasLocale || key == "LC_ALL";
    }
    if (!hasLocale)
        env.emplace_back("LC_ALL=C.UTF-8"); // names are UTF-8 in the fixtures
    return env;
}

std::vector<std::string> childArguments(const Launch &launch) {
    std::vector<std::string> argv;
    if (launch.user) {
        const std::string id = std::to_string(*launch.user);
        argv = {"/usr/bin/setpriv", "--reuid=" + id, "--regid=" + id, "--clear-groups", "--"};
    }
    argv.push_back(launch.program);
    argv.insert(argv.end(), launch.args.begin(), launch.args.end());
    return argv;
}

std::vector<char *> pointersTo(std::vector<std::string> &strings) {
    std::vector<char *> out;
    for (std::string &s : strings)
        out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

// In the forked child: make the terminal ours, then run the program.
[[noreturn]] void startChild(const char *slaveName, int errFd, const Launch &launch, char **argv,
                             char **envp) {
    setsid();
    const int tty = open(slaveName, O_RDWR);
    if (tty < 0)
        _exit(126);
    ioctl(tty, TIOCSCTTY, 0);
    if (launch.nonBlocking)
        fcntl(tty, F_SETFL, fcntl(tty, F_GETFL) | O_NONBLOCK);
    dup2(tty, STDIN_FILENO);
    dup2(tty, STDOUT_FILENO);
    dup2(errFd, STDERR_FILENO);
    if (tty > STDERR_FILENO)
        close(tty);
    if (!launch.cwd.empty() && chdir(launch.cwd.c_str()) != 0)
        _exit(126);
    for (const auto &[resource, value] : launch.limits) {
        const rlimit lim{value, value};
        setrlimit(resource, &lim);
    }
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    signal(SIGPIPE, SIG_DFL);
    signal(SIGHUP, launch.ignoreHangup ? SIG_IGN : SIG_DFL);
    execve(argv[0], argv, envp);
    _exit(127);
}

std::string currentTestName() {
    const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = info != nullptr ? std::string(info->test_suite_name()) + "." + info->name()
                                       : std::string("no-test");
    for (char &c : name) {
        if (c == '/')
            c = '_';
    }
    return name;
}

} // namespace

const char *dirpadPath() {
    return DIRPAD_BINARY;
}

Terminal::Terminal(const Launch &launch) : height(launch.rows), width(launch.cols) {
    vt = vterm_new(height, width);
    vterm_set_utf8(vt, 1);
    screen = vterm_obtain_screen(vt);
    static const VTermScreenCallbacks callbacks = {nullptr, nullptr, onMoveCursor, onTermProp,
                                                   onBell,  nullptr, nullptr,      nullptr};
    vterm_screen_set_callbacks(screen, &callbacks, this);
    vterm_screen_enable_altscreen(screen, 1);
    vterm_screen_reset(screen, 1);

    master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    char slaveName[128] = {};
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0 ||
        ptsname_r(master, slaveName, sizeof slaveName) != 0) {
        ADD_FAILURE() << "cannot open a pseudo-terminal: " << std::strerror(errno);
        throw Timeout{};
    }
    winsize size{};
    size.ws_row = static_cast<unsigned short>(height);
    size.ws_col = static_cast<unsigned short>(width);
    ioctl(master, TIOCSWINSZ, &size);
    slave = open(slaveName, O_RDWR | O_NOCTTY | O_CLOEXEC);
    int errFds[2];
    if (slave < 0 || pipe2(errFds, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "cannot set up the terminal: " << std::strerror(errno);
        throw Timeout{};
    }

    // Everything the child needs is built before fork.
    std::vector<std::string> argStrings = childArguments(launch);
    std::vector<std::string> envStrings = childEnvironment(launch);
    std::vector<char *> argv = pointersTo(argStrings);
    std::vector<char *> envp = pointersTo(envStrings);
    child = fork();
    if (child == 0)
        startChild(slaveName, errFds[1], launch, argv.data(), envp.data());
    close(errFds[1]);
    errPipe = errFds[0];
    if (child < 0) {
        ADD_FAILURE() << "fork failed: " << std::strerror(errno);
        throw Timeout{};
    }
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    fcntl(errPipe, F_SETFL, fcntl(errPipe, F_GETFL) | O_NONBLOCK);
}

Terminal::~Terminal() {
    if (child > 0 && exitStatus == notExited) {
        kill(child, SIGKILL);
        int wstatus = 0;
        while (waitpid(child, &wstatus, 0) < 0 && errno == EINTR) {
        }
    }
    for (int fd : {master, slave, errPipe}) {
        if (fd >= 0)
            close(fd);
    }
    if (vt != nullptr)
        vterm_free(vt);
}

int Terminal::onMoveCursor(VTermPos pos, VTermPos, int visible, void *user) {
    auto *t = static_cast<Terminal *>(user);
    t->cursorNow.row = pos.row;
    t->cursorNow.col = pos.col;
    t->cursorNow.visible = visible != 0;
    return 1;
}

int Terminal::onBell(void *user) {
    ++static_cast<Terminal *>(user)->bellCount;
    return 1;
}

int Terminal::onTermProp(VTermProp prop, VTermValue *val, void *user) {
    auto *t = static_cast<Terminal *>(user);
    if (prop == VTERM_PROP_CURSORVISIBLE)
        t->cursorNow.visible = val->boolean != 0;
    return 1; // let the screen handle the rest (the alternate screen among them)
}

// Reads all the master has; true when anything came. A read, unlike poll,
// first waits for output the kernel still holds in deferred work.
bool Terminal::drainMaster() {
    if (master < 0)
        return false;
    bool any = false;
    char buf[4096];
    for (;;) {
        const ssize_t n = read(master, buf, sizeof buf);
        if (n > 0) {
            vterm_input_write(vt, buf, static_cast<size_t>(n));
            any = true;
            flushKeyboard(); // answers to terminal queries go back at once
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        return any;
    }
}

void Terminal::drainStderr() {
    if (errPipe < 0)
        return;
    char buf[4096];
    for (;;) {
        const ssize_t n = read(errPipe, buf, sizeof buf);
        if (n > 0) {
            errText.append(buf, static_cast<size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 0) {
            close(errPipe);
            errPipe = -1;
        }
        return;
    }
}

// The child waits for its input: inside read(2) on descriptor 0, or in a
// poll with no time limit (its key read waits so), by /proc/PID/syscall,
// whose first fields are the system call number and its arguments. A poll
// with a limit, such as curses' wait for the rest of an escape sequence,
// is not waiting for input yet.
bool Terminal::isBlockedReadingInput() const {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/syscall", static_cast<int>(child));
    std::FILE *f = std::fopen(path, "r");
    if (f == nullptr)
        return false;
    long number = -1;
    unsigned long arg[3] = {~0UL, ~0UL, ~0UL};
    const int got = std::fscanf(f, "%ld %lx %lx %lx", &number, &arg[0], &arg[1], &arg[2]);
    std::fclose(f);
    if (got >= 2 && number == SYS_read)
        return arg[0] == 0;
    if (got == 4 && number == SYS_ppoll)
        return arg[2] == 0; // no timeout
#ifdef SYS_poll             // arm64 and riscv64 have only ppoll
    if (got == 4 && number == SYS_poll)
        return static_cast<int>(arg[2]) < 0;
#endif
    return false;
}

// The child's count of bytes read by read(2) and its kin, from /proc/PID/io.
long long Terminal::bytesReadByChild() const {
    return fixtures::procCount(child, "io", "rchar");
}

// How often the child has gone to sleep of its own accord, from
// /proc/PID/status. A child blocked reading that a signal wakes must sleep
// again before it blocks once more, so a count that has grown since the
// signal shows it was woken and has handled it.
long long Terminal::sleepsOfChild() const {
    return fixtures::procCount(child, "status", "voluntary_ctxt_switches");
}

// The child's count of read calls, from /proc/PID/io.
long long Terminal::readCallsByChild() const {
    return fixtures::procCount(child, "io", "syscr");
}

// Bytes written to the master reach the child's input queue through
// deferred kernel work, so an empty queue alone does not show that a key was
// taken: the child's read count must have grown by all that was sent.
bool Terminal::hasReadAllSent() const {
    const long long now = bytesReadByChild();
    return now >= 0 && now - readMark >= sentBytes - sentMark;
}

bool Terminal::inputQueueEmpty() const {
    int pending = 0;
    return ioctl(slave, TIOCINQ, &pending) == 0 && pending == 0;
}

bool Terminal::reap(int options) {
    if (exitStatus != notExited)
        return true;
    int wstatus = 0;
    pid_t got = 0;
    do {
        got = waitpid(child, &wstatus, options);
    } while (got < 0 && errno == EINTR);
    if (got != child)
        return false;
    exitStatus = statusOf(wstatus);
    drainMaster();
    drainStderr();
    return true;
}

// Waits up to timeoutMs for output on the master or the error pipe.
void Terminal::pump(int waitMs) {
    pollfd fds[2] = {{master, POLLIN, 0}, {errPipe, POLLIN, 0}};
    poll(fds, 2, waitMs);
    drainMaster();
    drainStderr();
}

void Terminal::settle() {
    const auto deadline = deadlineFromNow();
    for (;;) {
        drainMaster();
        drainStderr();
        if (reap(WNOHANG))
            return;
        // Blocked with nothing queued, the child cannot write again; the
        // last drain must then find the master empty too.
        if (hasReadAllSent() && isBlockedReadingInput() && inputQueueEmpty() && !drainMaster()) {
            readMark = bytesReadByChild();
            sentMark = sentBytes;
            return;
        }
        if (Clock::now() > deadline)
            failTimeout("the program did not come back to reading its terminal");
        pump(pollSliceMs);
    }
}

void Terminal::flushKeyboard() {
    char buf[256];
    size_t n = 0;
    while ((n = vterm_output_read(vt, buf, sizeof buf)) > 0)
        writeMaster(std::string_view(buf, n));
}

void Terminal::writeMaster(std::string_view bytes) {
    const auto deadline = deadlineFromNow();
    while (!bytes.empty()) {
        if (master < 0)
            return;
        const ssize_t n = write(master, bytes.data(), bytes.size());
        if (n > 0) {
            bytes.remove_prefix(static_cast<size_t>(n));
            sentBytes += n;
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            return; // the terminal is gone; nothing will read it
        if (Clock::now() > deadline)
            failTimeout("the program stopped reading its input");
        pollfd fd{master, POLLOUT, 0};
        poll(&fd, 1, pollSliceMs);
    }
}

void Terminal::press(VTermKey key, VTermModifier mod) {
    vterm_keyboard_key(vt, key, mod);
    flushKeyboard();
    settle();
}

void Terminal::type(std::string_view utf8, VTermModifier mod) {
    size_t i = 0;
    while (i < utf8.size()) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        const int extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
        uint32_t c = extra == 0 ? lead : lead & (0x3F >> extra);
        for (int k = 1; k <= extra && i + static_cast<size_t>(k) < utf8.size(); ++k)
            c = (c << 6) | (static_cast<unsigned char>(utf8[i + static_cast<size_t>(k)]) & 0x3F);
        i += static_cast<size_t>(extra) + 1;
        vterm_keyboard_unichar(vt, c, mod);
        flushKeyboard();
        settle();
    }
}

void Terminal::ctrl(char letter) {
    type(std::string_view(&letter, 1), VTERM_MOD_CTRL);
}

void Terminal::sendRaw(std::string_view bytes) {
    writeMaster(bytes);
    settle();
}

void Terminal::waitUntil(const std::function<bool(const Terminal &)> &holds, const char *what) {
    const auto deadline = deadlineFromNow();
    for (;;) {
        drainMaster();
        drainStderr();
        if (holds(*this) || reap(WNOHANG))
            return;
        if (Clock::now() > deadline)
            failTimeout(what);
        pump(pollSliceMs);
    }
}

bool Terminal::waitFor(const std::function<bool(const Terminal &)> &holds) {
    const auto deadline = deadlineFromNow();
    for (;;) {
        drainMaster();
        drainStderr();
        if (holds(*this))
            return true;
        if (reap(WNOHANG))
            return holds(*this);
        if (Clock::now() > deadline)
            return false;
        if (hasReadAllSent() && isBlockedReadingInput() && inputQueueEmpty() && !drainMaster())
            return holds(*this);
        pump(pollSliceMs);
    }
}

void Terminal::sendUnsettled(std::string_view bytes) {
    writeMaster(bytes);
}

void Terminal::resize(int rows, int cols) {
    if (rows == height && cols == width) {
        settle();
        return;
    }
    const long long sleptBefore = sleepsOfChild();
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(cols);
    if (master >= 0)
        ioctl(master, TIOCSWINSZ, &size);
    vterm_set_size(vt, rows, cols);
    height = rows;
    width = cols;
    settleAfterWake(sleptBefore);
}

void Terminal::signalSameSize() {
    const long long sleptBefore = sleepsOfChild();
    if (child > 0 && exitStatus == notExited)
        kill(child, SIGWINCH);
    settleAfterWake(sleptBefore);
}

void Terminal::settleAfterWake(long long sleptBefore) {
    const auto deadline = deadlineFromNow();
    while (sleptBefore >= 0 && !reap(WNOHANG) && sleepsOfChild() <= sleptBefore) {
        if (Clock::now() > deadline)
            failTimeout("the program did not wake for the new size");
        pump(pollSliceMs);
    }
    settle();
}

int Terminal::waitExit() {
    const auto deadline = deadlineFromNow();
    while (!reap(WNOHANG)) {
        if (Clock::now() > deadline)
            failTimeout("the program did not end");
        pump(pollSliceMs);
    }
    return exitStatus;
}

int Terminal::status() {
    reap(WNOHANG);
    return exitStatus;
}

bool Terminal::running() {
    return status() == notExited;
}

bool Terminal::staysIdleFor(int ms) {
    const long long before = readCallsByChild();
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    while (Clock::now() < end) {
        if (readCallsByChild() != before || !isBlockedReadingInput())
            return false;
        pump(pollSliceMs * 5);
    }
    return before >= 0 && readCallsByChild() == before;
}

void Terminal::hangUp() {
    if (master >= 0)
        close(master);
    master = -1;
    // Our copy of the slave must not keep the terminal alive for the child.
    if (slave >= 0)
        close(slave);
    slave = -1;
}

void Terminal::failTimeout(const char *what) {
    const std::string file = saveScreen(*this);
    drainStderr();
    ADD_FAILURE() << what << " within " << timeoutMs() << " ms; screen (also in " << file << "):\n"
                  << dump() << "standard error:\n"
                  << errText;
    throw Timeout{};
}

Cell Terminal::cell(int row, int col) const {
    VTermScreenCell c{};
    Cell out;
    if (vterm_screen_get_cell(screen, VTermPos{row, col}, &c) == 0)
        return out;
    // The right half of a wide character shows in the colours of its left
    // half, as a terminal draws the glyph; libvterm leaves the half's own
    // attributes as they were before the character came, which depends on
    // what the screen held meanwhile.
    if (c.chars[0] == static_cast<uint32_t>(-1) && col > 0) {
        out = cell(row, col - 1);
        out.text.clear();
        return out;
    }
    // The cell's code points as UTF-8, made a string once.
    char text[VTERM_MAX_CHARS_PER_CELL * 4];
    size_t n = 0;
    if (c.chars[0] == 0) {
        text[n++] = ' ';
    } else if (c.chars[0] != static_cast<uint32_t>(-1)) { // -1: right half of a wide character
        for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && c.chars[i] != 0; ++i)
            n = putUtf8(text, n, c.chars[i]);
    }
    out.text.assign(text, n);
    out.reverse = c.attrs.reverse != 0;
    out.bold = c.attrs.bold != 0;
    out.underline = c.attrs.underline != 0;
    out.fgDefault = VTERM_COLOR_IS_DEFAULT_FG(&c.fg);
    out.bgDefault = VTERM_COLOR_IS_DEFAULT_BG(&c.bg);
    out.fg = VTERM_COLOR_IS_INDEXED(&c.fg) ? c.fg.indexed.idx : -1;
    out.bg = VTERM_COLOR_IS_INDEXED(&c.bg) ? c.bg.indexed.idx : -1;
    return out;
}

std::string Terminal::rowFull(int r) const {
    std::string text;
    for (int col = 0; col < width; ++col)
        text += cell(r, col).text;
    return text;
}

std::string Terminal::row(int r) const {
    std::string text = rowFull(r);
    const size_t end = text.find_last_not_of(' ');
    text.resize(end == std::string::npos ? 0 : end + 1);
    return text;
}

std::string Terminal::dump() const {
    std::string out;
    char label[16];
    for (int r = 0; r < height; ++r) {
        std::snprintf(label, sizeof label, "%2d|", r);
        out += label;
        out += rowFull(r);
        out += "|\n";
    }
    std::snprintf(label, sizeof label, "%d,%d", cursorNow.row, cursorNow.col);
    out += std::string("cursor ") + label + (cursorNow.visible ? " visible\n" : " hidden\n");
    return out;
}

std::string Terminal::stderrText() {
    drainStderr();
    return errText;
}

std::string saveScreen(const Terminal &t) {
    const std::string dir = DIRPAD_SCREEN_DIR;
    mkdir(dir.c_str(), 0755);
    const std::string path = dir + "/" + currentTestName() + ".txt";
    std::ofstream(path) << t.dump();
    return path;
}

::testing::AssertionResult rowsAre(const Terminal &t, int firstRow,
                                   const std::vector<std::string> &expected) {
    std::string diff;
    for (size_t i = 0; i < expected.size(); ++i) {
        const int r = firstRow + static_cast<int>(i);
        const std::string got = t.row(r);
        if (got != expected[i])
            diff += "row " + std::to_string(r) + ": expected \"" + expected[i] + "\"\n" +
                    std::string(static_cast<size_t>(r >= 10 ? 8 : 7), ' ') + "  got \"" + got +
                    "\"\n";
    }
    if (diff.empty())
        return ::testing::AssertionSuccess();
    const std::string file = saveScreen(t);
    return ::testing::AssertionFailure() << diff << "whole screen (also in " << file << "):\n"
                                         << t.dump();
}

Run runPlain(const std::string &program, const std::vector<std::string> &args,
             const PlainSetup &setup) {
    const auto &env = setup.env;
    Run run;
    int outFds[2];
    int errFds[2];
    if (pipe2(outFds, O_CLOEXEC) != 0 || pipe2(errFds, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "pipe failed";
        return run;
    }
    std::vector<std::string> argStrings{program};
    argStrings.insert(argStrings.end(), args.begin(), args.end());
    std::vector<char *> argv = pointersTo(argStrings);
    std::vector<std::string> envStrings;
    for (char **e = environ; *e != nullptr; ++e) {
        const std::string_view entry(*e);
        const std::string_view name = entry.substr(0, entry.find('='));
        if (std::none_of(env.begin(), env.end(), [&](const auto &kv) { return kv.first == name; }))
            envStrings.emplace_back(entry);
    }
    for (const auto &[key, value] : env)
        envStrings.push_back(key + "=" + value);
    std::vector<char *> envp = pointersTo(envStrings);
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_RDONLY);
        dup2(null, STDIN_FILENO);
        const int out =
            setup.stdoutFile.empty() ? outFds[1] : open(setup.stdoutFile.c_str(), O_WRONLY);
        dup2(out, STDOUT_FILENO);
        dup2(errFds[1], STDERR_FILENO);
        if (!setup.cwd.empty() && chdir(setup.cwd.c_str()) != 0)
            _exit(126);
        if (setup.cwdRemoved && rmdir(setup.cwd.c_str()) != 0)
            _exit(126);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    close(outFds[1]);
    close(errFds[1]);
    fixtures::readToEnd(outFds[0], errFds[0], run.out, run.err,
                        std::chrono::milliseconds(timeoutMs()));
    int wstatus = 0;
    const auto deadline = deadlineFromNow();
    while (waitpid(pid, &wstatus, WNOHANG) == 0) {
        if (Clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &wstatus, 0);
            ADD_FAILURE() << program << " did not end";
            return run;
        }
        poll(nullptr, 0, pollSliceMs);
    }
    run.status = statusOf(wstatus);
    return run;
}

Run runPlain(const std::string &program, const std::vector<std::string> &args,
             const std::string &cwd, const std::vector<std::pair<std::string, std::string>> &env) {
    return runPlain(program, args, PlainSetup{cwd, false, "", env});
}

} // namespace e2e
