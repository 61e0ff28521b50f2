// End-to-end harness: runs a program in a pseudo-terminal, renders what it
// writes with libvterm, and sends keys the way a terminal would.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <gtest/gtest.h>
#include <vterm.h>

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace e2e {

// The dirpad binary under test.
const char *dirpadPath();

// How to start the program under test.
struct Launch {
    std::string program = dirpadPath();                   // executable to run
    std::vector<std::string> args;                        // arguments after argv[0]
    int rows = 24;                                        // terminal height
    int cols = 80;                                        // terminal width
    std::optional<std::string> term = "xterm-256color";   // TERM; nullopt leaves it unset
    std::string cwd;                                      // working directory; empty: inherit
    std::vector<std::pair<std::string, std::string>> env; // extra or replaced variables
    std::vector<std::pair<int, rlim_t>> limits;           // resource limits set in the child
    std::optional<uid_t> user;                            // run as this uid (and gid) via setpriv
    bool ignoreHangup = false;                            // start with SIGHUP ignored (as nohup)
    bool nonBlocking = false; // the terminal's descriptor left non-blocking, as another program may
};

// One screen cell as a test sees it.
struct Cell {
    std::string text;       // the character as UTF-8; " " for an empty cell
    bool reverse = false;   // reverse video
    bool bold = false;      // bold
    bool underline = false; // underlined
    bool fgDefault = true;  // foreground is the terminal's default
    bool bgDefault = true;  // background is the terminal's default
    int fg = -1;            // palette index of the foreground, -1 when not indexed
    int bg = -1;            // palette index of the background, -1 when not indexed
};

struct Cursor {
    int row = 0;
    int col = 0;
    bool visible = true;
};

// Thrown after a loud test failure when a wait times out, so the test stops
// at once instead of asserting on a screen that never arrived.
struct Timeout : std::runtime_error {
    Timeout() : std::runtime_error("the screen harness gave up waiting (see the failure above)") {}
};

// Exit status as a shell reports it: the code, or 128 + the signal.
constexpr int notExited = -1;

// A program running in a pseudo-terminal. The child is killed when this is
// destroyed, so every way out of a test leaves nothing behind.
class Terminal {
  public:
    explicit Terminal(const Launch &launch);
    ~Terminal();
    Terminal(const Terminal &) = delete;
    Terminal &operator=(const Terminal &) = delete;

    // Waits until the program has read every byte sent since the last
    // settle, is blocked reading its terminal, and has nothing left to read
    // on either side; or has exited. Fails the test (and throws Timeout)
    // when neither happens in time. A program that throws its input away
    // unread would never settle.
    void settle();
    // A key as libvterm's keyboard produces it, then settle().
    void press(VTermKey key, VTermModifier mod = VTERM_MOD_NONE);
    // Each character of the text as a typed key, settling after each.
    void type(std::string_view utf8, VTermModifier mod = VTERM_MOD_NONE);
    // Ctrl plus a letter.
    void ctrl(char letter);
    // Bytes written to the terminal as they are, then settle().
    void sendRaw(std::string_view bytes);
    // The same without the settle: input that comes while the program is
    // still busy, or held stopped (under ptrace); settle() later.
    void sendUnsettled(std::string_view bytes);
    // Renders what the program writes until the screen shows what holds
    // asks for, or the program has ended; fails the test (and throws
    // Timeout) when neither happens in time.
    void waitUntil(const std::function<bool(const Terminal &)> &holds, const char *what);
    // The same without failing: true once holds does; false when the time
    // runs out, the program ends, or it settles (as settle() would find
    // it) with holds still false, since its screen cannot change then.
    bool waitFor(const std::function<bool(const Terminal &)> &holds);
    // Gives the terminal a new size, as a user dragging its window would:
    // the pseudo-terminal's size (which signals the program) and the
    // rendered screen's. Then waits until the program has woken for the
    // signal and come back to reading, settled as settle() does. A size
    // equal to the present one sends no signal and only settles.
    void resize(int rows, int cols);
    // Signals a change of size with the size left as it is, as a terminal
    // multiplexer does when a client attaches again; then waits as resize().
    void signalSameSize();

    // Waits for the program to end; returns its status (exit code, or 128 + signal).
    int waitExit();
    // The status if the program has ended, notExited otherwise.
    int status();
    bool running();
    // Hangs up the terminal: closes the master side.
    void hangUp();
    // Watches the settled program for ms milliseconds; true when it made no
    // read call in that time and stayed waiting for input.
    bool staysIdleFor(int ms);

    Cell cell(int row, int col) const;
    // The row's text, trailing blanks removed.
    std::string row(int r) const;
    // The row's text in full width.
    std::string rowFull(int r) const;
    // Every row, one per line, as a picture for failure messages.
    std::string dump() const;
    Cursor cursor() const { return cursorNow; }
    // How often the terminal's bell has rung so far.
    int bells() const { return bellCount; }
    // Everything the program wrote to its standard error so far.
    std::string stderrText();
    pid_t pid() const { return child; }
    int rows() const { return height; }
    int cols() const { return width; }

  private:
    void pump(int timeoutMs);
    // Waits until the program has slept again since sleptBefore, then settles.
    void settleAfterWake(long long sleptBefore);
    bool drainMaster();
    void drainStderr();
    bool isBlockedReadingInput() const;
    bool inputQueueEmpty() const;
    long long bytesReadByChild() const;
    long long sleepsOfChild() const;
    long long readCallsByChild() const;
    bool hasReadAllSent() const;
    bool reap(int options);
    void flushKeyboard();
    void writeMaster(std::string_view bytes);
    [[noreturn]] void failTimeout(const char *what);
    static int onMoveCursor(VTermPos pos, VTermPos oldpos, int visible, void *user);
    static int onTermProp(VTermProp prop, VTermValue *val, void *user);
    static int onBell(void *user);

    int height;
    int width;
    int master = -1;
    int slave = -1;   // kept open to read the program's input queue
    int errPipe = -1; // read end of the child's standard error
    pid_t child = -1;
    int exitStatus = notExited;
    long long sentBytes = 0; // written to the master in all
    long long sentMark = 0;  // sentBytes at the last settle
    long long readMark = 0;  // the child's read count at the last settle
    std::string errText;
    VTerm *vt = nullptr;
    VTermScreen *screen = nullptr;
    Cursor cursorNow;
    int bellCount = 0;
};

// Compares rows from firstRow on with the expected picture (each row with
// trailing blanks removed). On a mismatch the message holds the whole screen,
// which is also left in a file named after the test.
::testing::AssertionResult rowsAre(const Terminal &t, int firstRow,
                                   const std::vector<std::string> &expected);

// Waits (as Terminal::waitFor) until the whole screen is the picture, and
// fails the test at the caller's line (without stopping it) when it is not,
// with each differing row, the expected and the actual, and the screen as
// such a picture; returns whether it matched. The picture, usually a raw
// string literal, has one line a screen row, each behind a "|" (blanks and
// tabs before it are passed over, so it can be indented with the code):
//
//     expectScreen(t, R"(
//         | /tmp/dir/
//         |  one.txt
//         :  rrrrrrr
//         |  two.txt
//     )");
//
// A row's text is compared with its trailing blanks removed; rows after the
// last given must be blank. A line behind a ":" marks the row above it cell
// for cell, its ":" standing where the row's "|" does: "r" reverse, "b" bold,
// "u" underlined, "R" reverse and bold, " " none of these, "?" any, and "^"
// where the cursor stands (shown or not: libvterm takes only the first of
// several modes set at once, so it may miss a cursor made very visible).
// Every cell of a marked row is checked, a row with no ":" line for its text
// alone, and a picture with no "^" leaves the cursor unchecked. Colours are
// not compared. A wide character takes two cells, so two marks.
bool expectScreen(Terminal &t, std::string_view picture, const char *file = __builtin_FILE(),
                  int line = __builtin_LINE());

// Leaves the screen in <build>/screens/<suite>.<test>.txt; returns the path.
std::string saveScreen(const Terminal &t);

// Runs a program without a terminal; collects its output and status.
struct Run {
    int status = notExited;
    std::string out;
    std::string err;
};
// Where and how such a program runs.
struct PlainSetup {
    std::string cwd;         // its working directory; empty: the test's own
    bool cwdRemoved = false; // cwd (an empty directory) is removed before the program starts
    std::string stdoutFile;  // standard output opened on this file (such as /dev/full), not a pipe
    std::vector<std::pair<std::string, std::string>> env; // variables added or replaced
};
// Standard input is /dev/null.
Run runPlain(const std::string &program, const std::vector<std::string> &args,
             const PlainSetup &setup);
Run runPlain(const std::string &program, const std::vector<std::string> &args,
             const std::string &cwd = "",
             const std::vector<std::pair<std::string, std::string>> &env = {});

} // namespace e2e
