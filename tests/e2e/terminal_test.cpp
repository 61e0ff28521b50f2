// Screen tests of the program and its terminal: flow control, a descriptor
// left non-blocking, what a key read waits on in every mode, and the text
// kept when the terminal hangs up or the program is told to end.

#include <signal.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "browser.h"
#include "fixtures.h"
#include "harness.h"

namespace {

using e2e::Launch;
using e2e::Terminal;
using fixtures::TempDir;

Launch at(const std::string &path) {
    return browser::at({path});
}

// Before any editor run, Ctrl-S reaches the browser as a key instead of
// stopping the terminal's output: the key after it is answered.
TEST(FlowControl, CtrlSInTheBrowserFreezesNothing) {
    TempDir dir;
    fixtures::makeFile(dir / "a.txt");
    fixtures::makeFile(dir / "b.txt");
    Terminal t(at(dir.path()));
    t.settle();
    ASSERT_EQ(browser::highlightedIndex(t), 0) << t.dump();
    t.ctrl('s');
    t.press(VTERM_KEY_DOWN);
    EXPECT_EQ(browser::highlightedIndex(t), 1) << t.dump();
    t.sendRaw("q");
    EXPECT_EQ(t.waitExit(), 0);
}

// The rest of a key string that only begins (a lone Esc) is waited for
// without moving the bytes read ahead onto themselves; a shim tells of
// such a move on stderr.
TEST(KeyReader, WaitsForTheRestOfAKeyWithoutAMoveOntoItself) {
    TempDir dir;
    fixtures::makeFile(dir / "a.txt");
    fixtures::makeFile(dir / "b.txt");
    Launch l = at(dir.path());
    const char *asan = std::getenv("ASAN_OPTIONS");
    l.env = {
        {"LD_PRELOAD", SELF_MOVE_SHIM},
        {"ASAN_OPTIONS", std::string(asan != nullptr ? asan : "") + ":verify_asan_link_order=0"}};
    Terminal t(l);
    t.settle();
    t.sendRaw("\033");
    EXPECT_EQ(browser::highlightedIndex(t), 0) << t.dump();
    t.press(VTERM_KEY_DOWN);
    EXPECT_EQ(browser::highlightedIndex(t), 1) << t.dump();
    t.sendRaw("q");
    EXPECT_EQ(t.waitExit(), 0);
    EXPECT_EQ(t.stderrText(), "");
}

// With the descriptor non-blocking, every mode waits for its key in a poll
// or a read: settled, it makes no further read call.
TEST(NonBlockingInput, EveryModeWaitsWithoutSpinning) {
    TempDir dir;
    fixtures::makeFile(dir / "notes.txt", "one\ntwo\n");
    const std::string file = dir / "notes.txt";
    struct Case {
        const char *mode;
        std::string path;
        std::vector<char> keys; // letters, or control letters as their code
    };
    const Case cases[] = {
        {"browser", dir.path(), {}}, {"new-file prompt", dir.path(), {'N' - '@'}},
        {"question", file, {}},      {"viewer", file, {'v'}},
        {"editor", file, {'e'}},     {"save prompt", file, {'e', 'S' - '@'}},
    };
    for (const Case &c : cases) {
        Launch l = at(c.path);
        l.nonBlocking = true;
        Terminal t(l);
        t.settle();
        for (char key : c.keys)
            t.sendRaw(std::string(1, key));
        EXPECT_TRUE(t.staysIdleFor(1000)) << c.mode << "\n" << t.dump();
    }
}

// How the run is ended: the terminal hung up, with the hang-up signal at its
// default or ignored (the read then fails), or a termination signal.
enum class Ending { hangUp, hangUpIgnored, terminate };

struct EndingCase {
    const char *name;
    Ending ending;
    int status; // as a shell reports it
};

const EndingCase endings[] = {
    {"hang-up", Ending::hangUp, 128 + SIGHUP},
    {"hang-up ignored", Ending::hangUpIgnored, 0},
    {"termination", Ending::terminate, 128 + SIGTERM},
};

// The editor on dir/notes.txt ("old\n"), with HOME in a private directory.
class EndedEditor : public ::testing::Test {
  protected:
    Terminal &edit(const EndingCase &c) {
        fixtures::makeFile(file, "old\n");
        Launch l = at(file);
        l.ignoreHangup = c.ending == Ending::hangUpIgnored;
        l.env = {{"HOME", home.path()}};
        term = std::make_unique<Terminal>(l);
        term->settle();
        term->sendRaw("e");
        return *term;
    }
    int end(const EndingCase &c) {
        if (c.ending == Ending::terminate)
            kill(term->pid(), SIGTERM);
        else
            term->hangUp();
        return term->waitExit();
    }
    TempDir dir{0755};
    TempDir home;
    std::string file = dir / "notes.txt";
    std::unique_ptr<Terminal> term;
};

mode_t modeOf(const std::string &path) {
    struct stat st {};
    stat(path.c_str(), &st);
    return st.st_mode & 07777;
}

TEST_F(EndedEditor, ChangedTextIsKeptBesideTheFile) {
    for (const EndingCase &c : endings) {
        SCOPED_TRACE(c.name);
        Terminal &t = edit(c);
        t.sendRaw("new ");
        EXPECT_EQ(end(c), c.status);
        EXPECT_EQ(fixtures::readBytes(file + ".save"), "new old\n");
        EXPECT_EQ(modeOf(file + ".save"), 0600u);
        EXPECT_EQ(fixtures::readBytes(file), "old\n");
        EXPECT_EQ(t.stderrText(),
                  "dirpad: the changed text of " + file + " is kept in " + file + ".save\n");
        fixtures::removeTree(file + ".save");
    }
}

// Where neither the file's directory nor the home directory takes the
// recovery file, stderr says that the text could not be kept and why, and
// the run ends as it would have.
TEST_F(EndedEditor, TextNoPlaceTakesIsToldLostWithTheReasons) {
    for (const EndingCase &c : endings) {
        SCOPED_TRACE(c.name);
        fixtures::makeFile(file, "old\n");
        Launch l = at(file);
        l.ignoreHangup = c.ending == Ending::hangUpIgnored;
        l.env = {{"HOME", home.path()}};
        // Neither directory lets the program's user make a file in it.
        if (geteuid() == 0) {
            l.user = fixtures::otherUser;
        } else {
            chmod(dir.path().c_str(), 0555);
            chmod(home.path().c_str(), 0500);
        }
        term = std::make_unique<Terminal>(l);
        term->settle();
        term->sendRaw("e");
        term->sendRaw("new ");
        EXPECT_EQ(end(c), c.status);
        EXPECT_EQ(term->stderrText(), "dirpad: the changed text of " + file +
                                          " could not be kept: beside it: Permission denied; in "
                                          "the home directory: Permission denied\n");
        chmod(dir.path().c_str(), 0755);
        chmod(home.path().c_str(), 0700);
        EXPECT_EQ(fixtures::listNames(dir.path()), std::vector<std::string>{"notes.txt"});
        EXPECT_EQ(fixtures::readBytes(file), "old\n");
    }
}

// An earlier recovery file stays; the open save prompt does not stop the
// text from being kept.
TEST_F(EndedEditor, ATakenNameStaysAndTheOpenPromptKeepsNothingBack) {
    fixtures::makeFile(file + ".save", "earlier\n");
    Terminal &t = edit(endings[2]);
    t.sendRaw("new ");
    t.ctrl('s');
    t.sendRaw("half-typed");
    EXPECT_EQ(end(endings[2]), 128 + SIGTERM);
    EXPECT_EQ(fixtures::readBytes(file + ".save"), "earlier\n");
    EXPECT_EQ(fixtures::readBytes(file + ".save.1"), "new old\n");
    EXPECT_EQ(fixtures::listNames(dir.path()).size(), 3u);
}

// Text typed and erased again is the text loaded: nothing is written.
TEST_F(EndedEditor, UnchangedTextWritesNothing) {
    for (const EndingCase &c : endings) {
        SCOPED_TRACE(c.name);
        Terminal &t = edit(c);
        t.sendRaw("x");
        t.sendRaw("\x7f");
        EXPECT_EQ(end(c), c.status);
        EXPECT_EQ(fixtures::listNames(dir.path()), std::vector<std::string>{"notes.txt"});
        EXPECT_EQ(fixtures::listNames(home.path()).size(), 0u);
    }
}

// Outside the editor a termination ends the program by the signal too.
TEST(Termination, EndsTheBrowserByTheSignal) {
    TempDir dir;
    Terminal t(at(dir.path()));
    t.settle();
    t.ctrl('n'); // the new-file prompt: no editor runs, nothing to keep
    kill(t.pid(), SIGTERM);
    EXPECT_EQ(t.waitExit(), 128 + SIGTERM);
    EXPECT_EQ(fixtures::listNames(dir.path()).size(), 0u);
}

// Ctrl-C means one thing in the browser, the edit/view question and the
// viewer, whether it comes as the signal (cbreak mode, before any prompt)
// or as the key (raw mode, after one) or from kill: the program leaves the
// screen and ends by SIGINT. In the help box it closes the box.
TEST(Interrupt, CtrlCEndsTheBrowserTheQuestionAndTheViewerBySigint) {
    enum class Place { listing, question, viewer };
    const struct {
        const char *name;
        Place place;
        bool afterPrompt; // the new-file prompt was opened and cancelled first: raw mode
        bool byKill;      // kill -INT instead of the key
    } cases[] = {
        {"listing, cbreak", Place::listing, false, false},
        {"listing, raw", Place::listing, true, false},
        {"listing, kill", Place::listing, true, true},
        {"question, cbreak", Place::question, false, false},
        {"question, raw", Place::question, true, false},
        {"viewer, cbreak", Place::viewer, false, false},
        {"viewer, raw", Place::viewer, true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        fixtures::makeFile(dir / "notes.txt", "some notes\n");
        Terminal t(at(dir.path()));
        t.settle();
        if (c.afterPrompt) {
            t.ctrl('n');
            t.ctrl('c'); // cancels the prompt
        }
        if (c.place != Place::listing) {
            browser::highlight(t, "notes.txt");
            t.press(VTERM_KEY_ENTER);
            if (c.place == Place::viewer)
                t.type("v");
        }
        if (c.byKill) {
            kill(t.pid(), SIGINT);
            EXPECT_EQ(t.waitExit(), 128 + SIGINT);
        } else {
            t.sendUnsettled("\x03");
            EXPECT_EQ(t.waitExit(), 128 + SIGINT);
        }
        t.settle();
        EXPECT_EQ(t.row(0), "") << t.dump(); // the program's screen was left
    }
}

TEST(Interrupt, CtrlCClosesTheHelpBox) {
    for (bool afterPrompt : {false, true}) {
        SCOPED_TRACE(afterPrompt ? "raw" : "cbreak");
        TempDir dir;
        Terminal t(at(dir.path()));
        t.settle();
        if (afterPrompt) {
            t.ctrl('n');
            t.ctrl('c');
        }
        t.type("x"); // the start notice goes
        const std::string listed = t.dump();
        t.press(static_cast<VTermKey>(VTERM_KEY_FUNCTION(1)));
        ASSERT_NE(t.dump(), listed);
        // In cbreak mode the terminal turns the byte into the signal: no
        // read takes it, so the screen is waited on instead.
        t.sendUnsettled("\x03");
        t.waitUntil([&listed](const Terminal &s) { return s.dump() == listed; },
                    "the help box stayed");
        EXPECT_TRUE(t.running());
        t.type("q");
        EXPECT_EQ(t.waitExit(), 0);
    }
}

// True when some row of the screen holds text.
bool showsText(const Terminal &t, const std::string &text) {
    for (int r = 0; r < t.rows(); ++r) {
        if (t.row(r).find(text) != std::string::npos)
            return true;
    }
    return false;
}

// A lone Esc acts once the escape delay has passed, and a key that comes
// after it acts on its own: here "q", which ends the program from the
// browser and the viewer once the help box or the prompt is gone. Esc and
// a key in one write are Alt and the key: the help box closes for it (any
// key does), the prompt types the letter.
TEST(EscapeDelay, EscThenALaterKeyBothActAndInOneWriteMakeAlt) {
    enum class Place { helpBox, prompt, viewer };
    for (Place place : {Place::helpBox, Place::prompt, Place::viewer}) {
        for (bool oneWrite : {false, true}) {
            if (place == Place::viewer && oneWrite)
                continue; // Alt-q is q there: nothing tells the two apart
            SCOPED_TRACE(std::to_string(static_cast<int>(place)) + (oneWrite ? " one write" : ""));
            TempDir dir;
            fixtures::makeFile(dir / "notes.txt", "some notes\n");
            Terminal t(at(dir.path()));
            t.settle();
            switch (place) {
            case Place::helpBox: t.press(static_cast<VTermKey>(VTERM_KEY_FUNCTION(1))); break;
            case Place::prompt:
                t.type("/");
                t.type("ab");
                break;
            case Place::viewer:
                browser::highlight(t, "notes.txt");
                t.press(VTERM_KEY_ENTER);
                t.type("v");
                break;
            }
            if (!oneWrite) {
                t.sendRaw("\x1b"); // settled: the program waits for a key again, the delay over
                t.type("q");
                EXPECT_EQ(t.waitExit(), 0) << t.dump();
                continue;
            }
            t.sendRaw("\x1bq");
            EXPECT_TRUE(t.running());
            if (place == Place::prompt)
                EXPECT_TRUE(showsText(t, "abq")) << t.dump();
            else
                EXPECT_FALSE(showsText(t, "Keys of the browser")) << t.dump();
        }
    }
}

// A terminal that cannot move the cursor would show nothing at all: the
// program says so and ends before taking the screen.
TEST(DumbTerminal, IsRefusedWithAMessage) {
    TempDir dir;
    Launch l = at(dir.path());
    l.term = "dumb";
    Terminal t(l);
    EXPECT_EQ(t.waitExit(), 1);
    EXPECT_EQ(t.stderrText(), "dirpad: terminal 'dumb' cannot place text; set TERM\n");
}

// The system call the process waits in (its number), -1 when running.
long waitingCall(pid_t pid) {
    const std::string text = fixtures::readBytes("/proc/" + std::to_string(pid) + "/syscall");
    return text.empty() || text == "<missing>" || text.rfind("running", 0) == 0
               ? -1
               : std::strtol(text.c_str(), nullptr, 10);
}

// Waits (for 10 seconds at most) until the process holds path open and
// waits in a read.
bool waitUntilReading(pid_t pid, const std::string &path) {
    const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        const long call = waitingCall(pid);
        if (call != SYS_read && call != SYS_pread64)
            continue;
        for (const std::string &fd : fixtures::listNames(fds)) {
            char target[4096];
            const ssize_t n = readlink((fds + "/" + fd).c_str(), target, sizeof target);
            if (n > 0 && std::string(target, static_cast<size_t>(n)) == path)
                return true;
        }
    }
    return false;
}

// A read that hangs until the reader is signalled (as a network file
// system's does) cannot hold the viewer: a termination ends it at once,
// with the terminal given back (the program's screen is left), and so it
// does the editor's load, where nothing was changed to keep.
TEST(Termination, EndsAReadThatHangsAtOnce) {
    for (const char *answer : {"v", "e"}) {
        SCOPED_TRACE(answer);
        TempDir dir;
        fixtures::makeDir(dir / "back", 0755);
        fixtures::makeDir(dir / "mnt", 0755);
        const fixtures::FuseMount mounted(dir / "mnt", dir / "back", "hang");
        if (!mounted.isMounted())
            GTEST_SKIP() << mounted.whyNot();
        fixtures::makeFile(dir / "back/stuck", "never read\n");
        Terminal t(at(dir / "mnt/stuck"));
        t.settle();
        t.sendUnsettled(answer);
        ASSERT_TRUE(waitUntilReading(t.pid(), dir / "mnt/stuck"));
        kill(t.pid(), SIGTERM);
        EXPECT_EQ(t.waitExit(), 128 + SIGTERM);
        t.settle();
        EXPECT_EQ(t.row(0), "") << t.dump();
        EXPECT_EQ(fixtures::listNames(dir / "back"), std::vector<std::string>{"stuck"});
    }
}

// True when the process holds open a file in dir whose name starts with prefix.
bool holdsNameIn(pid_t pid, const std::string &dir, const std::string &prefix) {
    const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    for (const std::string &fd : fixtures::listNames(fds)) {
        char target[4096];
        const ssize_t n = readlink((fds + "/" + fd).c_str(), target, sizeof target);
        if (n > 0 && std::string(target, static_cast<size_t>(n)).rfind(dir + "/" + prefix, 0) == 0)
            return true;
    }
    return false;
}

// A save whose write hangs is stopped by a termination short of its rename:
// the old file stays whole, its temporary file goes, the changed text is
// kept in the recovery file, and the program ends by the signal.
TEST(Termination, StopsAHungSaveAndKeepsTheText) {
    TempDir dir;
    fixtures::makeDir(dir / "back", 0755);
    fixtures::makeDir(dir / "mnt", 0755);
    const fixtures::FuseMount mounted(dir / "mnt", dir / "back", "hangwrite=.dirpad-");
    if (!mounted.isMounted())
        GTEST_SKIP() << mounted.whyNot();
    fixtures::makeFile(dir / "back/f", "old\n");
    TempDir home;
    Launch l = at(dir / "mnt/f");
    l.env = {{"HOME", home.path()}};
    Terminal t(l);
    t.settle();
    t.sendRaw("e");
    t.sendRaw("new ");
    t.ctrl('s');
    t.sendUnsettled("\r");
    // Caught once it waits in the write of its temporary file.
    const auto writing = [&] {
        return waitingCall(t.pid()) == SYS_write && holdsNameIn(t.pid(), dir / "mnt", ".dirpad-");
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    bool caught = false;
    while (!(caught = writing()) && std::chrono::steady_clock::now() < deadline) {
    }
    ASSERT_TRUE(caught) << "the save was not caught";
    kill(t.pid(), SIGTERM);
    EXPECT_EQ(t.waitExit(), 128 + SIGTERM);
    EXPECT_EQ(fixtures::readBytes(dir / "back/f"), "old\n");
    EXPECT_EQ(fixtures::readBytes(dir / "back/f.save"), "new old\n");
    EXPECT_EQ(fixtures::listNames(dir / "back").size(), 2u);
    EXPECT_EQ(fixtures::listNames(home.path()).size(), 0u);
}

// A file-size limit fails a save like any other write error: the program
// goes on with the text, and the old file stays whole.
TEST(FileSizeLimit, ASavePastTheLimitFailsAndTheEditorGoesOn) {
    TempDir dir;
    const std::string file = dir / "big.txt";
    const std::string old(3000, 'o');
    fixtures::makeFile(file, old);
    Terminal t(at(file));
    t.settle();
    t.sendRaw("e");
    const rlimit lim{2048, RLIM_INFINITY};
    ASSERT_EQ(prlimit(t.pid(), RLIMIT_FSIZE, &lim, nullptr), 0) << std::strerror(errno);
    t.sendRaw("n");
    t.ctrl('s');
    t.press(VTERM_KEY_ENTER);
    EXPECT_TRUE(t.running()) << "ended with status " << t.status();
    EXPECT_EQ(fixtures::readBytes(file), old);
    EXPECT_EQ(fixtures::listNames(dir.path()), std::vector<std::string>{"big.txt"});
}

// A screen reader follows the hidden cursor: it rests on the highlighted
// name, the viewer's first line, or just after the question.
TEST(ReaderCursor, RestsOnWhatTheUserIsAt) {
    TempDir dir;
    for (const char *name : {"a.txt", "b.txt", "c.txt", "d.txt"})
        fixtures::makeFile(dir / name, "text\n");
    Terminal t(at(dir.path()));
    t.settle();
    const int firstNameRow = frameTop + 1;
    EXPECT_EQ(t.cursor().row, firstNameRow) << t.dump();
    EXPECT_EQ(t.cursor().col, browser::nameScreenColumn) << t.dump();
    t.press(VTERM_KEY_DOWN);
    t.press(VTERM_KEY_DOWN);
    ASSERT_EQ(browser::highlightedIndex(t), 2) << t.dump();
    EXPECT_EQ(t.cursor().row, firstNameRow + 2) << t.dump();
    EXPECT_EQ(t.cursor().col, browser::nameScreenColumn) << t.dump();
    EXPECT_FALSE(t.cursor().visible);
    t.press(VTERM_KEY_ENTER);
    EXPECT_EQ(t.cursor().row, frameTop + browser::questionRow) << t.dump();
    EXPECT_EQ(t.cursor().col, frameLeft + browser::questionColumn +
                                  static_cast<int>(std::strlen(browser::question)) + 1)
        << t.dump();
    t.sendRaw("v");
    EXPECT_EQ(t.cursor().row, frameTop + 1) << t.dump();
    EXPECT_EQ(t.cursor().col, frameLeft + browser::viewerColumn) << t.dump();
}

} // namespace

namespace {

// The system calls a traced process enters, by number, from its next key
// read through its next wait for a key (that ppoll included); empty when
// it ended or was not back in a wait within 20 seconds.
std::vector<long> callsOfOneKey(pid_t pid) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    std::vector<long> calls;
    bool inKey = false;
    long signal = 0; // one that stopped it on its way, passed on
    while (std::chrono::steady_clock::now() < deadline && calls.size() < 1000) {
        int status = 0;
        if (ptrace(PTRACE_SYSCALL, pid, nullptr, signal) != 0 ||
            waitpid(pid, &status, __WALL) != pid || !WIFSTOPPED(status))
            return {};
        signal = 0;
        if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
            if (status >> 16 != PTRACE_EVENT_STOP)
                signal = WSTOPSIG(status);
            continue;
        }
        __ptrace_syscall_info info{};
        if (ptrace(PTRACE_GET_SYSCALL_INFO, pid, sizeof info, &info) <= 0)
            return {};
        if (info.op != PTRACE_SYSCALL_INFO_ENTRY)
            continue;
        const long nr = static_cast<long>(info.entry.nr);
        if (!inKey && nr == SYS_read && info.entry.args[0] == STDIN_FILENO)
            inKey = true;
        if (!inKey)
            continue;
        calls.push_back(nr);
        if (nr == SYS_ppoll)
            return calls;
    }
    return {};
}

} // namespace

// A viewer Page Down, the file kept open and its place known, costs at most
// ten system calls from the key's read through the wait for the next: no
// open, no signal mask or handler changed around the write.
TEST(ViewerKey, APageDownMakesAtMostTenSystemCalls) {
    TempDir dir;
    std::string text;
    for (int i = 0; i < 2000; ++i)
        text += std::to_string(100000 + i) + std::string(53, 'x') + "\n";
    fixtures::makeFile(dir / "lines.txt", text);
    Terminal t(at(dir / "lines.txt"));
    t.settle();
    t.type("v");
    t.press(VTERM_KEY_PAGEDOWN);
    ASSERT_EQ(t.row(3), "Line 13") << t.dump();
    if (ptrace(PTRACE_SEIZE, t.pid(), nullptr, PTRACE_O_TRACESYSGOOD) != 0)
        GTEST_SKIP() << "cannot trace the program here: " << std::strerror(errno);
    int status = 0;
    ASSERT_EQ(ptrace(PTRACE_INTERRUPT, t.pid(), nullptr, nullptr), 0);
    ASSERT_EQ(waitpid(t.pid(), &status, __WALL), t.pid());
    t.sendUnsettled("\x1b[6~"); // Page Down
    // The ppoll that ends them is the next key's wait, standing for this one's.
    const std::vector<long> calls = callsOfOneKey(t.pid());
    ptrace(PTRACE_DETACH, t.pid(), nullptr, nullptr);
    t.settle();
    EXPECT_EQ(t.row(3), "Line 25") << t.dump();
    std::string named;
    for (const long nr : calls)
        named += std::to_string(nr) + " ";
    ASSERT_FALSE(calls.empty()) << "the key's calls were not seen through";
    EXPECT_LE(calls.size(), 10u) << "system calls of the key, by number: " << named;
}
