// Screen tests of copy (Ctrl-P) and paste (Ctrl-V): the bytes, the pasted
// file's mode, refusals, and the guarded copy temp file. Every case here
// touches the one fixed temp file, so the binary runs with a /tmp of its
// own (or ctest runs it under a lock), and each case puts back what it found.

#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "browser.h"
#include "fixtures.h"
#include "hardnames.h"
#include "harness.h"

namespace {

using e2e::Launch;
using e2e::Terminal;
using fixtures::readBytes;
using fixtures::TempDir;

constexpr const char *tempPath = "/tmp/morvaneTempFile";

std::string linkTarget(const std::string &path) {
    char target[PATH_MAX];
    const ssize_t n = readlink(path.c_str(), target, sizeof target);
    return n < 0 ? std::string() : std::string(target, static_cast<size_t>(n));
}

// What stands at a path, as far as a refused copy must leave it alone:
// its type, mode, owner and links, and its bytes (a link's through it).
std::string describe(const std::string &path) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0)
        return "missing";
    std::string text = "type " + std::to_string(st.st_mode & S_IFMT) + " mode " +
                       std::to_string(st.st_mode & 07777) + " uid " + std::to_string(st.st_uid) +
                       " links " + std::to_string(st.st_nlink);
    if (S_ISLNK(st.st_mode))
        text += " -> " + linkTarget(path) + ": " + readBytes(path);
    else if (S_ISREG(st.st_mode))
        text += ": " + readBytes(path);
    return text;
}

// Whatever stands at the copy temp path, saved so it can be put back.
struct SavedPath {
    bool exists = false;
    struct stat st {};
    std::string bytes;  // a regular file's
    std::string target; // a link's
};

SavedPath savePath(const std::string &path) {
    SavedPath saved;
    saved.exists = lstat(path.c_str(), &saved.st) == 0;
    if (saved.exists && S_ISREG(saved.st.st_mode))
        saved.bytes = readBytes(path);
    if (saved.exists && S_ISLNK(saved.st.st_mode))
        saved.target = linkTarget(path);
    return saved;
}

void restorePath(const std::string &path, const SavedPath &saved) {
    fixtures::removeTree(path);
    if (!saved.exists)
        return;
    const mode_t type = saved.st.st_mode & S_IFMT;
    if (type == S_IFLNK) {
        fixtures::makeLink(saved.target, path);
        EXPECT_EQ(lchown(path.c_str(), saved.st.st_uid, saved.st.st_gid), 0) << path;
        return;
    }
    if (type == S_IFREG)
        fixtures::makeFile(path, saved.bytes);
    else if (type == S_IFDIR)
        fixtures::makeDir(path, saved.st.st_mode & 07777);
    else if (type == S_IFIFO)
        fixtures::makeFifo(path);
    else
        ADD_FAILURE() << "cannot put back what stood at " << path;
    EXPECT_EQ(chown(path.c_str(), saved.st.st_uid, saved.st.st_gid), 0) << path;
    chmod(path.c_str(), saved.st.st_mode & 07777);
}

// Makes the temp file as the running user's own, holding bytes.
void makeOwnTemp(const std::string &bytes, mode_t mode = 0600) {
    fixtures::removeTree(tempPath);
    fixtures::makeFile(tempPath, bytes);
    chmod(tempPath, mode);
}

// Names of files the program stages beside the copy file or a paste.
std::vector<std::string> stagedNamesIn(const std::string &dir) {
    std::vector<std::string> staged;
    for (const std::string &name : fixtures::listNames(dir))
        if (name.rfind(".dirpad-", 0) == 0)
            staged.push_back(name);
    return staged;
}

// This user's own copy file when $XDG_RUNTIME_DIR does not name one.
std::string perUserTempPath(uid_t uid) {
    return "/tmp/dirpad-copy-" + std::to_string(uid);
}

// A tree root/a, root/b, root/c, root/d, the browser started in root/a.
class CopyPaste : public ::testing::Test {
  protected:
    void SetUp() override {
        saved = savePath(tempPath);
        fixtures::removeTree(tempPath); // each case starts with no temp file
        for (const char *name : {"a", "b", "c", "d"})
            fixtures::makeDir(root / name);
    }
    void TearDown() override {
        term.reset();
        fixtures::removeTree(perUserTempPath(geteuid()));
        restorePath(tempPath, saved);
        umask(savedMask);
    }
    Terminal &start(const std::string &dir, bool asOtherUser = false) {
        Launch l;
        l.args = {dir};
        if (asOtherUser && geteuid() == 0)
            l.user = fixtures::otherUser;
        term = std::make_unique<Terminal>(l);
        term->settle();
        return *term;
    }
    void copy(const std::string &name) {
        ASSERT_NO_FATAL_FAILURE(browser::highlight(*term, name));
        term->ctrl('p');
    }
    // Left to the root, then into dir.
    void moveTo(const std::string &dir) {
        term->press(VTERM_KEY_LEFT);
        ASSERT_NO_FATAL_FAILURE(browser::open(*term, dir));
        ASSERT_EQ(term->row(0), " " + root / dir + "/");
    }
    void paste() { term->ctrl('v'); }

    TempDir root{0755};
    SavedPath saved;
    mode_t savedMask = umask(022);
    std::unique_ptr<Terminal> term;
};

std::string everyByte() {
    std::string bytes;
    for (int value = 0; value < 256; ++value)
        bytes.push_back(static_cast<char>(value));
    return bytes + "first\r\nsecond\r\n\r\n" + bytes;
}

TEST_F(CopyPaste, PastesTheBytesUnchanged) {
    struct Case {
        std::string name;
        std::string bytes;
    };
    const Case cases[] = {{"every-byte.bin", everyByte()}, {"empty", ""}, {"via-link", "linked\n"}};
    fixtures::makeFile(root / "a/every-byte.bin", everyByte());
    fixtures::makeFile(root / "a/empty");
    fixtures::makeFile(root / "linked.txt", "linked\n");
    fixtures::makeLink("../linked.txt", root / "a/via-link");
    chmod((root / "a/every-byte.bin").c_str(), 0755);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        start(root / "a");
        ASSERT_NO_FATAL_FAILURE(copy(c.name));
        EXPECT_EQ(readBytes(tempPath), c.bytes);
        ASSERT_NO_FATAL_FAILURE(moveTo("b"));
        paste();
        const std::string pasted = root / ("b/" + c.name);
        EXPECT_EQ(readBytes(pasted), c.bytes);
        struct stat st {};
        ASSERT_EQ(lstat(pasted.c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_mode & 07777, 0600u) << "umask 022";
        EXPECT_GE(browser::listedIndex(*term, c.name), 0) << "not listed after the paste\n"
                                                          << term->dump();
        fixtures::removeTree(pasted);
    }
}

// A hard name is copied and pasted by its own bytes, whatever it shows as.
TEST_F(CopyPaste, PastesAHardNameByItsBytes) {
    for (const hardnames::HardName &h : hardnames::allNames()) {
        SCOPED_TRACE(hardnames::traceOf(h));
        const std::string bytes = std::string("bytes of ") + h.what + "\n";
        fixtures::makeFile(root / ("a/" + h.name), bytes);
        Terminal &t = start(root / "a");
        const int row = frameTop + 1 + browser::indexOf(root / "a", h.name);
        ASSERT_NO_FATAL_FAILURE(copy(t.row(row).substr(browser::nameScreenColumn)));
        ASSERT_NO_FATAL_FAILURE(moveTo("b"));
        paste();
        EXPECT_EQ(readBytes(root / ("b/" + h.name)), bytes);
        EXPECT_EQ(fixtures::listNames(root / "b"), std::vector<std::string>{h.name});
        fixtures::removeTree(root / ("a/" + h.name));
        fixtures::removeTree(root / ("b/" + h.name));
    }
}

TEST_F(CopyPaste, PastedModeIsReadWriteForTheOwnerLessTheMask) {
    fixtures::makeFile(root / "a/script", "#!/bin/sh\n");
    chmod((root / "a/script").c_str(), 0777);
    struct Case {
        mode_t mask;
        mode_t mode;
    };
    for (const Case c : {Case{0, 0600}, Case{0277, 0400}}) {
        SCOPED_TRACE("umask " + std::to_string(c.mask));
        umask(c.mask); // the program inherits it
        start(root / "a");
        ASSERT_NO_FATAL_FAILURE(copy("script"));
        ASSERT_NO_FATAL_FAILURE(moveTo("b"));
        paste();
        struct stat st {};
        ASSERT_EQ(stat((root / "b/script").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.mode);
        fixtures::removeTree(root / "b/script");
    }
}

TEST_F(CopyPaste, NeverPastesOverAnExistingName) {
    fixtures::makeFile(root / "a/doc.txt", "new text\n");
    fixtures::makeFile(root / "b/doc.txt", "old text\n");
    chmod((root / "b/doc.txt").c_str(), 0644);
    fixtures::makeLink("../nowhere", root / "c/doc.txt"); // a link to nothing is a name too
    Terminal &t = start(root / "a");
    ASSERT_NO_FATAL_FAILURE(copy("doc.txt"));
    paste(); // into the directory that holds the source
    EXPECT_EQ(readBytes(root / "a/doc.txt"), "new text\n");
    ASSERT_NO_FATAL_FAILURE(moveTo("b"));
    const std::string before = describe(root / "b/doc.txt");
    paste();
    EXPECT_EQ(describe(root / "b/doc.txt"), before);
    ASSERT_NO_FATAL_FAILURE(moveTo("c"));
    paste();
    EXPECT_EQ(describe(root / "nowhere"), "missing") << "the paste followed a link";
    EXPECT_EQ(linkTarget(root / "c/doc.txt"), "../nowhere");
    // Still pending after three refusals: the first free place takes it.
    ASSERT_NO_FATAL_FAILURE(moveTo("d"));
    paste();
    EXPECT_EQ(readBytes(root / "d/doc.txt"), "new text\n");
    // Nothing is pending after a paste.
    fixtures::removeTree(root / "b/doc.txt");
    ASSERT_NO_FATAL_FAILURE(moveTo("b"));
    paste();
    EXPECT_EQ(fixtures::listNames(root / "b"), std::vector<std::string>{});
    EXPECT_TRUE(t.running());
}

TEST_F(CopyPaste, ALaterCopyReplacesTheEarlierOne) {
    fixtures::makeFile(root / "a/first", "first bytes\n");
    fixtures::makeFile(root / "a/second", "second bytes\n");
    start(root / "a");
    ASSERT_NO_FATAL_FAILURE(copy("first"));
    ASSERT_NO_FATAL_FAILURE(copy("second"));
    ASSERT_NO_FATAL_FAILURE(moveTo("b"));
    paste();
    EXPECT_EQ(fixtures::listNames(root / "b"), std::vector<std::string>{"second"});
    EXPECT_EQ(readBytes(root / "b/second"), "second bytes\n");
}

TEST_F(CopyPaste, APasteListsTheDirectoryFromItsFirstEntry) {
    fixtures::makeFile(root / "a/new-one", "x");
    fixtures::makeEntries(root / "b", 30);
    Terminal &t = start(root / "a");
    ASSERT_NO_FATAL_FAILURE(copy("new-one"));
    ASSERT_NO_FATAL_FAILURE(moveTo("b"));
    for (int i = 0; i < 3; ++i)
        t.press(VTERM_KEY_PAGEDOWN);
    for (int i = 0; i < 4; ++i)
        t.press(VTERM_KEY_DOWN);
    const std::vector<std::string> scrolled = {browser::frameText(t, 1, 5),
                                               browser::frameText(t, 2, 5)};
    ASSERT_EQ(browser::highlightedIndex(t), 4);
    paste();
    ASSERT_EQ(readBytes(root / "b/new-one"), "x");
    const std::vector<std::string> names = fixtures::listNames(root / "b");
    ASSERT_EQ(names.size(), 31u);
    for (int r = 1; r <= 16; ++r)
        EXPECT_EQ(browser::frameText(t, r, 5), names[static_cast<size_t>(r - 1)])
            << "frame row " << r;
    EXPECT_NE(browser::frameText(t, 1, 5), scrolled[0]) << "the page was not reloaded from the top";
    EXPECT_EQ(browser::highlightedIndex(t), 4);
    // The page starts at offset 0: Up from row 4 walks up without scrolling.
    for (int i = 0; i < 4; ++i)
        t.press(VTERM_KEY_UP);
    EXPECT_EQ(browser::frameText(t, 1, 5), names[0]);
    EXPECT_EQ(browser::highlightedIndex(t), 0);
}

TEST_F(CopyPaste, FileModeIgnoresNewFileCopyAndPaste) {
    fixtures::makeFile(root / "a/source.txt", "source\n");
    fixtures::makeFile(root / "b/viewed.txt", "viewed line\n");
    Terminal &t = start(root / "a");
    ASSERT_NO_FATAL_FAILURE(copy("source.txt"));
    ASSERT_NO_FATAL_FAILURE(moveTo("b"));
    ASSERT_NO_FATAL_FAILURE(browser::open(t, "viewed.txt"));
    t.type("v");
    const std::string viewer = t.dump();
    for (const char letter : {'n', 'p', 'v'})
        t.ctrl(letter);
    EXPECT_EQ(t.dump(), viewer);
    EXPECT_EQ(readBytes(tempPath), "source\n") << "Ctrl-P in file mode copied";
    EXPECT_EQ(fixtures::listNames(root / "b"), std::vector<std::string>{"viewed.txt"});
    // Back in the directory the copy is still pending.
    t.press(VTERM_KEY_LEFT);
    paste();
    EXPECT_EQ(readBytes(root / "b/source.txt"), "source\n");
}

// Ctrl-P copies a regular file only; anything else is refused and leaves
// an earlier copy pending as it was. Root reads everything, so as root the
// program runs as another user, in a tree that user owns.
TEST_F(CopyPaste, RefusesWhatIsNotAReadableRegularFile) {
    fixtures::makeFile(root / "a/good.txt", "good\n");
    fixtures::makeDir(root / "a/sub");
    fixtures::makeDir(root / "a/empty-dir");
    fixtures::makeFifo(root / "a/fifo");
    fixtures::makeFile(root / "a/locked", "secret\n");
    chmod((root / "a/locked").c_str(), 0);
    fixtures::makeLink("/dev/null", root / "a/device");
    if (geteuid() == 0) {
        for (const char *path :
             {"", "/a", "/b", "/a/good.txt", "/a/sub", "/a/empty-dir", "/a/fifo", "/a/locked"})
            ASSERT_EQ(chown((root.path() + path).c_str(), fixtures::otherUser, fixtures::otherUser),
                      0);
    }
    Terminal &t = start(root / "a", true);
    ASSERT_NO_FATAL_FAILURE(copy("good.txt"));
    ASSERT_EQ(readBytes(tempPath), "good\n");
    const std::string temp = describe(tempPath);
    for (const char *name : {"sub", "empty-dir", "fifo", "locked", "device"}) {
        SCOPED_TRACE(name);
        ASSERT_NO_FATAL_FAILURE(copy(name));
        EXPECT_EQ(describe(tempPath), temp);
    }
    // No entry at the highlight at all.
    ASSERT_NO_FATAL_FAILURE(browser::open(t, "empty-dir"));
    t.ctrl('p');
    EXPECT_EQ(describe(tempPath), temp);
    t.press(VTERM_KEY_LEFT);
    ASSERT_NO_FATAL_FAILURE(moveTo("b"));
    paste();
    EXPECT_EQ(fixtures::listNames(root / "b"), std::vector<std::string>{"good.txt"});
    EXPECT_EQ(readBytes(root / "b/good.txt"), "good\n");
}

TEST_F(CopyPaste, NarrowsAWiderTempFileToTheOwnerOnly) {
    fixtures::makeFile(root / "a/file", "fresh\n");
    makeOwnTemp("stale bytes that are longer\n", 0666);
    start(root / "a");
    ASSERT_NO_FATAL_FAILURE(copy("file"));
    struct stat st {};
    ASSERT_EQ(stat(tempPath, &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(readBytes(tempPath), "fresh\n");
}

// Copying the temp file itself (through a link to it) must not empty it.
TEST_F(CopyPaste, CopyingTheTempFileItselfKeepsItsBytes) {
    fixtures::makeFile(root / "a/payload", "payload bytes\n");
    fixtures::makeLink(tempPath, root / "a/temp-link");
    start(root / "a");
    ASSERT_NO_FATAL_FAILURE(copy("payload"));
    ASSERT_NO_FATAL_FAILURE(copy("temp-link"));
    EXPECT_EQ(readBytes(tempPath), "payload bytes\n");
    ASSERT_NO_FATAL_FAILURE(moveTo("b"));
    paste();
    EXPECT_EQ(readBytes(root / "b/temp-link"), "payload bytes\n");
}

// A file-size limit set on the running program makes its writes fail
// part-way (with SIGXFSZ ignored, a write past the limit fails instead).
void limitFileSize(pid_t pid, rlim_t bytes) {
    const rlimit lim{bytes, RLIM_INFINITY}; // the soft limit only, so it can be raised again
    ASSERT_EQ(prlimit(pid, RLIMIT_FSIZE, &lim, nullptr), 0) << std::strerror(errno);
}

TEST_F(CopyPaste, ACopyOrPasteCutShortLeavesNoHalfFile) {
    const std::string big(100000, 'b');
    fixtures::makeFile(root / "a/big", big);
    fixtures::makeFile(root / "a/small", "small\n");
    Launch l;
    l.program = "/bin/sh";
    l.args = {"-c", "trap '' XFSZ; exec \"$0\" \"$1\"", e2e::dirpadPath(), root / "a"};
    term = std::make_unique<Terminal>(l);
    Terminal &t = *term;
    t.settle();
    ASSERT_NO_FATAL_FAILURE(copy("big"));
    ASSERT_NO_FATAL_FAILURE(moveTo("b"));
    // A paste that fails part-way removes what it created; the copy stays.
    ASSERT_NO_FATAL_FAILURE(limitFileSize(t.pid(), 10000));
    paste();
    EXPECT_EQ(fixtures::listNames(root / "b"), std::vector<std::string>{});
    ASSERT_NO_FATAL_FAILURE(limitFileSize(t.pid(), RLIM_INFINITY));
    paste();
    EXPECT_EQ(readBytes(root / "b/big"), big);
    fixtures::removeTree(root / "b/big");
    // A copy that fails part-way leaves the earlier copy as it was, pending.
    ASSERT_NO_FATAL_FAILURE(moveTo("a"));
    ASSERT_NO_FATAL_FAILURE(copy("small"));
    ASSERT_NO_FATAL_FAILURE(limitFileSize(t.pid(), 10000));
    ASSERT_NO_FATAL_FAILURE(copy("big"));
    ASSERT_NO_FATAL_FAILURE(limitFileSize(t.pid(), RLIM_INFINITY));
    EXPECT_EQ(readBytes(tempPath), "small\n");
    EXPECT_EQ(stagedNamesIn("/tmp"), std::vector<std::string>{});
    ASSERT_NO_FATAL_FAILURE(moveTo("b"));
    paste();
    EXPECT_EQ(fixtures::listNames(root / "b"), std::vector<std::string>{"small"});
    EXPECT_EQ(readBytes(root / "b/small"), "small\n");
    EXPECT_TRUE(t.running());
}

// True once the program holds open a file directly in dir (the temp file
// of a copy, or the file of a paste, whether named or not).
bool holdsFileIn(pid_t pid, const std::string &dir) {
    const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    for (const std::string &fd : fixtures::listNames(fds)) {
        const std::string target = linkTarget(fds + "/" + fd);
        if (target.rfind(dir + "/", 0) == 0 &&
            target.find('/', dir.size() + 1) == std::string::npos)
            return true;
    }
    return false;
}

// Three of the kernel copy's blocks of 16 MiB: a copy of it can be caught
// and stopped half-way.
const std::string &bigBytes() {
    static const std::string bytes = [] {
        std::string b(48 << 20, 'A');
        for (size_t i = 0; i < b.size(); i += 4096)
            b[i] = static_cast<char>('a' + (i / 4096) % 26);
        return b;
    }();
    return bytes;
}

Terminal &launchIn(std::unique_ptr<Terminal> &term, const std::string &dir) {
    setenv("DIRPAD_E2E_TIMEOUT_MS", "60000", 0); // a big copy may take a while
    Launch l;
    l.args = {dir};
    term = std::make_unique<Terminal>(l);
    term->settle();
    return *term;
}

// A file of several data regions with holes between them: a copy keeps
// the holes, so it copies region by region, one copy_file_range(2) each.
const std::string &regionsBytes() {
    static const std::string bytes = [] {
        std::string b(8 << 20, '\0');
        for (size_t region = 0; region < 8; ++region)
            for (size_t i = 0; i < (64 << 10); ++i)
                b[(region << 20) + i] = static_cast<char>('a' + (region + i / 4096) % 26);
        return b;
    }();
    return bytes;
}

void makeRegionsFile(const std::string &path) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    const std::string &bytes = regionsBytes();
    for (size_t region = 0; region < 8; ++region)
        ASSERT_EQ(
            pwrite(fd, bytes.data() + (region << 20), 64 << 10, static_cast<off_t>(region << 20)),
            64 << 10);
    ASSERT_EQ(ftruncate(fd, static_cast<off_t>(bytes.size())), 0);
    close(fd);
}

bool keepsHoles(const std::string &path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    const off_t hole = fd >= 0 ? lseek(fd, 0, SEEK_HOLE) : -1;
    if (fd >= 0)
        close(fd);
    return hole > 0 && static_cast<size_t>(hole) < regionsBytes().size();
}

// Waits for the traced program's next stop, up to a deadline: one that
// waits for a key instead never stops.
bool waitForStop(pid_t pid, int &status, std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        const pid_t got = waitpid(pid, &status, WNOHANG | __WALL);
        if (got == pid)
            return WIFSTOPPED(status);
        if (got != 0 || std::chrono::steady_clock::now() > deadline)
            return false;
        usleep(1000);
    }
}

// Holds the traced program stopped at the entry of its nth
// copy_file_range(2). False when it did something else first: ended, or
// waited for a key, or made a thousand system calls without getting there.
bool stopAtCopyCall(pid_t pid, int nth) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    int seen = 0;
    long signal = 0; // one that stopped it on its way, passed on
    for (int calls = 0; calls < 1000; ++calls) {
        int status = 0;
        if (ptrace(PTRACE_SYSCALL, pid, nullptr, signal) != 0 ||
            !waitForStop(pid, status, deadline))
            return false;
        signal = 0;
        if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
            // The stop PTRACE_INTERRUPT makes, or a signal on its way.
            if (status >> 16 != PTRACE_EVENT_STOP)
                signal = WSTOPSIG(status);
            --calls;
            continue;
        }
        __ptrace_syscall_info info{};
        if (ptrace(PTRACE_GET_SYSCALL_INFO, pid, sizeof info, &info) <= 0)
            return false;
        if (info.op == PTRACE_SYSCALL_INFO_ENTRY && info.entry.nr == SYS_copy_file_range &&
            ++seen == nth)
            return true;
    }
    return false;
}

// Two copies made at the same time: A is stopped with its copy part
// written (at its second data region), B copies and pastes meanwhile, then
// A goes on. Each paste holds exactly one file's bytes; a copy that another
// instance's later copy replaced is pasted nowhere.
TEST_F(CopyPaste, TwoInstancesCopyingAtOnceNeverMixTheirBytes) {
    ASSERT_NO_FATAL_FAILURE(makeRegionsFile(root / "a/big"));
    if (!keepsHoles(root / "a/big"))
        GTEST_SKIP()
            << "this file system keeps no holes: a copy is one call, with no point between";
    fixtures::makeFile(root / "a/small", "small bytes\n");
    Terminal &a = start(root / "a");
    std::unique_ptr<Terminal> bHolder;
    Terminal &b = launchIn(bHolder, root / "a");
    ASSERT_NO_FATAL_FAILURE(browser::highlight(a, "big"));
    ASSERT_NO_FATAL_FAILURE(browser::highlight(b, "small"));
    // Traced from here to the stop point, then let go.
    if (ptrace(PTRACE_SEIZE, a.pid(), nullptr, PTRACE_O_TRACESYSGOOD) != 0)
        GTEST_SKIP() << "cannot trace the program here: " << std::strerror(errno);
    int status = 0;
    ASSERT_EQ(ptrace(PTRACE_INTERRUPT, a.pid(), nullptr, nullptr), 0);
    ASSERT_TRUE(
        waitForStop(a.pid(), status, std::chrono::steady_clock::now() + std::chrono::seconds(20)));
    a.sendUnsettled("\x10"); // Ctrl-P
    const bool caught = stopAtCopyCall(a.pid(), 2);
    const bool stillCopying = holdsFileIn(a.pid(), "/tmp");
    b.ctrl('p');
    EXPECT_EQ(readBytes(tempPath), "small bytes\n");
    ptrace(PTRACE_DETACH, a.pid(), nullptr, nullptr);
    a.settle();
    ASSERT_TRUE(caught && stillCopying) << "A's copy was not caught half-way";
    EXPECT_TRUE(readBytes(tempPath) == regionsBytes()) << "the temp file is not A's copy";
    // B's copy was replaced by A's: B pastes nothing; A pastes its own.
    b.press(VTERM_KEY_LEFT);
    ASSERT_NO_FATAL_FAILURE(browser::open(b, "b"));
    b.ctrl('v');
    EXPECT_EQ(fixtures::listNames(root / "b"), std::vector<std::string>{});
    ASSERT_NO_FATAL_FAILURE(moveTo("c"));
    paste();
    EXPECT_EQ(fixtures::listNames(root / "c"), std::vector<std::string>{"big"});
    EXPECT_TRUE(readBytes(root / "c/big") == regionsBytes()) << "A's paste is not A's file";
    // The other order: A copies, then B; A's paste is refused, B's is B's.
    ASSERT_NO_FATAL_FAILURE(moveTo("a"));
    ASSERT_NO_FATAL_FAILURE(copy("small"));
    b.press(VTERM_KEY_LEFT);
    ASSERT_NO_FATAL_FAILURE(browser::open(b, "a"));
    ASSERT_NO_FATAL_FAILURE(browser::highlight(b, "big"));
    b.ctrl('p');
    ASSERT_NO_FATAL_FAILURE(moveTo("d"));
    paste();
    EXPECT_EQ(fixtures::listNames(root / "d"), std::vector<std::string>{});
    b.press(VTERM_KEY_LEFT);
    ASSERT_NO_FATAL_FAILURE(browser::open(b, "d"));
    b.ctrl('v');
    EXPECT_EQ(fixtures::listNames(root / "d"), std::vector<std::string>{"big"});
    EXPECT_TRUE(readBytes(root / "d/big") == regionsBytes());
    EXPECT_EQ(stagedNamesIn("/tmp"), std::vector<std::string>{});
}

// A paste killed part-way leaves no file under the pasted name and no
// temporary name beside it. SIGTERM is held back until the next key read,
// so the paste would end first; SIGKILL, which nothing holds back, stands
// for every way a paste can be cut off.
TEST_F(CopyPaste, APasteKilledPartWayLeavesNothingBehind) {
    fixtures::makeFile(root / "a/big", bigBytes());
    launchIn(term, root / "a");
    Terminal &t = *term;
    ASSERT_NO_FATAL_FAILURE(copy("big"));
    ASSERT_NO_FATAL_FAILURE(moveTo("b"));
    // Traced from here, and killed where it stops: at its paste's second
    // block, the new file part-written.
    if (ptrace(PTRACE_SEIZE, t.pid(), nullptr, PTRACE_O_TRACESYSGOOD) != 0)
        GTEST_SKIP() << "cannot trace the program here: " << std::strerror(errno);
    int status = 0;
    ASSERT_EQ(ptrace(PTRACE_INTERRUPT, t.pid(), nullptr, nullptr), 0);
    ASSERT_TRUE(
        waitForStop(t.pid(), status, std::chrono::steady_clock::now() + std::chrono::seconds(20)));
    t.sendUnsettled("\x16"); // Ctrl-V
    const bool caught = stopAtCopyCall(t.pid(), 2) && holdsFileIn(t.pid(), root / "b");
    // SIGKILL: a termination is caught and waits for the next key read, by
    // when the paste is whole.
    kill(t.pid(), SIGKILL);
    EXPECT_EQ(t.waitExit(), 128 + SIGKILL);
    EXPECT_TRUE(caught) << "the paste was not caught part-way";
    EXPECT_EQ(fixtures::listNames(root / "b"), std::vector<std::string>{});
}

// Where the file system has neither unnamed files nor hard links (nor an
// exclusive rename), the paste fills a temporary name from its start: a
// paste killed there leaves that file, named .dirpad- and eight letters or
// digits, holding part of the copy, and nothing under the pasted name. Its
// writes are slow, so it is killed while its progress shows.
TEST_F(CopyPaste, APasteKilledWithoutUnnamedFilesLeavesOnlyItsTemporaryFile) {
    fixtures::makeDir(root / "back", 0755);
    fixtures::makeDir(root / "mnt", 0755);
    const fixtures::FuseMount mounted(root / "mnt", root / "back", "nolink,noreplace,slowwrite");
    if (!mounted.isMounted())
        GTEST_SKIP() << mounted.whyNot();
    const std::string bytes(4 << 20, 'b');
    fixtures::makeFile(root / "a/big", bytes);
    Terminal &t = start(root.path());
    ASSERT_NO_FATAL_FAILURE(browser::open(t, "a"));
    ASSERT_NO_FATAL_FAILURE(copy("big"));
    ASSERT_EQ(t.row(23), "copied big, 4194304 bytes") << t.dump();
    ASSERT_NO_FATAL_FAILURE(moveTo("mnt"));
    t.sendUnsettled("\x16"); // Ctrl-V
    t.waitUntil([](const Terminal &s) { return s.row(23).rfind("pasting big  ", 0) == 0; },
                "the paste showed no progress");
    kill(t.pid(), SIGKILL);
    EXPECT_EQ(t.waitExit(), 128 + SIGKILL);
    const std::vector<std::string> left = fixtures::listNames(root / "back");
    ASSERT_EQ(left.size(), 1u) << "more than the temporary file is left";
    EXPECT_EQ(stagedNamesIn(root / "back"), left);
    EXPECT_EQ(left[0].size(), std::string(".dirpad-").size() + 8) << left[0];
    const std::string part = readBytes(root / ("back/" + left[0]));
    EXPECT_GT(part.size(), 0u);
    EXPECT_LT(part.size(), bytes.size());
    EXPECT_EQ(part, bytes.substr(0, part.size()));
}

// A copy whose read hangs (until the reader is signalled, as a network
// file system's does) is abandoned cleanly on a termination: the program
// ends by it with the terminal given back, no copy file is half made and
// the earlier copy file is as it was.
TEST_F(CopyPaste, ATerminationAbandonsAHungCopyCleanly) {
    fixtures::makeDir(root / "back", 0755);
    fixtures::makeDir(root / "mnt", 0755);
    const fixtures::FuseMount mounted(root / "mnt", root / "back", "hang");
    if (!mounted.isMounted())
        GTEST_SKIP() << mounted.whyNot();
    fixtures::makeFile(root / "back/stuck", "never read\n");
    fixtures::makeFile(tempPath, "earlier copy\n");
    chmod(tempPath, 0600);
    start(root / "mnt");
    ASSERT_NO_FATAL_FAILURE(browser::highlight(*term, "stuck"));
    term->sendUnsettled("\x10"); // Ctrl-P
    // Caught once it waits in a read of the hung file.
    const std::string call = "/proc/" + std::to_string(term->pid()) + "/syscall";
    const auto reading = [&] {
        const long number = std::strtol(readBytes(call).c_str(), nullptr, 10);
        return (number == SYS_read || number == SYS_pread64 || number == SYS_copy_file_range) &&
               holdsFileIn(term->pid(), root / "mnt") &&
               access((root / "back.hanging").c_str(), F_OK) == 0;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    bool caught = false;
    while (!(caught = reading()) && std::chrono::steady_clock::now() < deadline) {
    }
    ASSERT_TRUE(caught) << "the copy was not caught in its read";
    kill(term->pid(), SIGTERM);
    EXPECT_EQ(term->waitExit(), 128 + SIGTERM);
    term->settle();
    EXPECT_EQ(term->row(0), "") << term->dump();
    EXPECT_EQ(readBytes(tempPath), "earlier copy\n");
    EXPECT_EQ(stagedNamesIn("/tmp"), std::vector<std::string>{});
}

// Holes are kept: a 1 GiB file with no data takes next to no room in the
// temp file and in the pasted file.
TEST_F(CopyPaste, ASparseFileStaysSparse) {
    constexpr off_t gib = off_t{1} << 30;
    fixtures::makeFile(root / "a/sparse", "head");
    ASSERT_EQ(truncate((root / "a/sparse").c_str(), gib), 0);
    start(root / "a");
    ASSERT_NO_FATAL_FAILURE(copy("sparse"));
    ASSERT_NO_FATAL_FAILURE(moveTo("b"));
    paste();
    for (const std::string &path : {std::string(tempPath), root / "b/sparse"}) {
        SCOPED_TRACE(path);
        struct stat st {};
        ASSERT_EQ(stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_size, gib);
        EXPECT_LT(st.st_blocks * 512, 4 << 20) << "holes were written as data";
    }
    std::string head(4, '\0');
    const int fd = open((root / "b/sparse").c_str(), O_RDONLY);
    ASSERT_EQ(read(fd, head.data(), 4), 4);
    close(fd);
    EXPECT_EQ(head, "head");
}

// A copy cut short by a full file system leaves no partial file and the
// earlier copy pasteable. The copy file is the per-user one, on a small
// file system mounted for the case (the shared path holds a FIFO).
TEST_F(CopyPaste, ACopyOnAFullFileSystemLeavesTheEarlierCopy) {
    const std::string run = root / "run";
    fixtures::makeDir(run, 0700);
    const fixtures::ScratchMount mounted(run, "tmpfs", "size=1m,mode=0700");
    if (!mounted.isMounted())
        GTEST_SKIP() << "a small file system cannot be mounted here (needs root and the right)";
    fixtures::makeFifo(tempPath);
    fixtures::makeFile(root / "a/small", "small bytes\n");
    fixtures::makeFile(root / "a/big", std::string(2 << 20, 'b'));
    Launch l;
    l.args = {root / "a"};
    l.env = {{"XDG_RUNTIME_DIR", run}};
    term = std::make_unique<Terminal>(l);
    term->settle();
    ASSERT_NO_FATAL_FAILURE(copy("small"));
    ASSERT_NO_FATAL_FAILURE(copy("big"));
    EXPECT_EQ(fixtures::listNames(run), std::vector<std::string>{"dirpad-copy"});
    EXPECT_EQ(readBytes(run + "/dirpad-copy"), "small bytes\n");
    struct statvfs fs {};
    ASSERT_EQ(statvfs(run.c_str(), &fs), 0);
    EXPECT_GT(fs.f_bfree * fs.f_frsize, 512u << 10) << "the partial copy still takes room";
    ASSERT_NO_FATAL_FAILURE(moveTo("b"));
    paste();
    EXPECT_EQ(readBytes(root / "b/small"), "small bytes\n");
    term.reset();
}

// Neither copy file can take the copy: the notice gives each path tried
// and the real reason it was refused, and nothing is written.
TEST_F(CopyPaste, ACopyNoCopyFileCanTakeSaysWhyForEachPath) {
    const std::string run = root / "run";
    fixtures::makeDir(run, 0700);
    fixtures::makeFifo(tempPath);
    fixtures::makeFile(root / "a/one", "one\n");
    const std::string shared = std::string(tempPath) + ": it is not a regular file; ";
    struct Case {
        const char *name;
        std::string why; // the per-user path's reason
    };
    const Case cases[] = {
        {"PerUserFileWithOtherLinks", "it has other links"},
        {"ReadOnlyFileSystem", "Read-only file system"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<fixtures::ScratchMount> mounted;
        if (c.why == "it has other links") {
            fixtures::makeFile(run + "/dirpad-copy", "earlier\n");
            chmod((run + "/dirpad-copy").c_str(), 0600);
            ASSERT_EQ(link((run + "/dirpad-copy").c_str(), (root / "second-name").c_str()), 0);
        } else {
            fixtures::removeTree(run + "/dirpad-copy");
            mounted = std::make_unique<fixtures::ScratchMount>(run, "tmpfs", "size=1m,mode=0700");
            if (!mounted->isMounted() ||
                mount(nullptr, run.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, "mode=0700") != 0) {
                std::printf("skipped read-only: mounting needs root and the right to mount\n");
                continue;
            }
        }
        const std::string planted = describe(tempPath);
        const std::string perUser = describe(run + "/dirpad-copy");
        Launch l;
        l.args = {root / "a"};
        l.cols = 200;
        l.env = {{"XDG_RUNTIME_DIR", run}};
        term = std::make_unique<Terminal>(l);
        term->settle();
        ASSERT_NO_FATAL_FAILURE(copy("one"));
        EXPECT_EQ(term->row(term->rows() - 1),
                  "cannot copy one: no copy file made; " + shared + run + "/dirpad-copy: " + c.why)
            << term->dump();
        EXPECT_EQ(describe(tempPath), planted);
        EXPECT_EQ(describe(run + "/dirpad-copy"), perUser);
        term.reset();
        mounted.reset();
        fixtures::removeTree(root / "second-name");
    }
}

// Something not the user's own private file stands at the temp path.
struct Planted {
    const char *what;
    void (*plant)(const std::string &root);
    bool needsRoot;
};

// Names the case in test listings.
void PrintTo(const Planted &p, std::ostream *out) {
    *out << p.what;
}

void plantLink(const std::string &root) {
    fixtures::makeFile(root + "/target", "target bytes\n");
    fixtures::makeLink(root + "/target", tempPath);
}

void plantOtherOwners(const std::string &) {
    fixtures::makeFile(tempPath, "planted by another\n");
    chmod(tempPath, 0666);
    ASSERT_EQ(chown(tempPath, fixtures::otherUser, fixtures::otherUser), 0);
}

void plantHardLink(const std::string &root) {
    fixtures::makeFile(tempPath, "linked twice\n");
    chmod(tempPath, 0600);
    ASSERT_EQ(link(tempPath, (root + "/second-name").c_str()), 0);
}

void plantFifo(const std::string &) {
    fixtures::makeFifo(tempPath);
}

class PlantedTemp : public CopyPaste, public ::testing::WithParamInterface<Planted> {};

// Copy one file, then plant something at the temp path: it is left alone,
// and copy and paste go on through this user's own copy file, named by
// $XDG_RUNTIME_DIR (when it is the user's, mode 0700) or in /tmp. The
// first copy, whose file the planting removed, is pasted nowhere.
TEST_P(PlantedTemp, IsLeftAloneWhileTheUsersOwnFileCarriesTheCopy) {
    const Planted p = GetParam();
    if (p.needsRoot && geteuid() != 0)
        GTEST_SKIP() << "only root can make a file of another owner";
    fixtures::makeFile(root / "a/first", "first bytes\n");
    fixtures::makeFile(root / "a/second", "second bytes\n");
    fixtures::makeDir(root / "run", 0700);
    struct Place {
        std::string runtimeDir; // XDG_RUNTIME_DIR given to the program
        std::string copyFile;   // where the copy must go
    };
    for (const Place &place :
         {Place{root / "run", root / "run/dirpad-copy"}, Place{"", perUserTempPath(geteuid())}}) {
        SCOPED_TRACE(place.copyFile);
        Launch l;
        l.args = {root / "a"};
        l.env = {{"XDG_RUNTIME_DIR", place.runtimeDir}};
        term = std::make_unique<Terminal>(l);
        term->settle();
        fixtures::removeTree(tempPath);
        ASSERT_NO_FATAL_FAILURE(copy("first"));
        ASSERT_NO_FATAL_FAILURE(moveTo("b"));
        fixtures::removeTree(tempPath);
        p.plant(root.path());
        const std::string planted = describe(tempPath);
        const std::string target = describe(root / "target");
        paste();
        EXPECT_EQ(fixtures::listNames(root / "b"), std::vector<std::string>{});
        ASSERT_NO_FATAL_FAILURE(moveTo("a"));
        ASSERT_NO_FATAL_FAILURE(copy("second"));
        EXPECT_EQ(describe(tempPath), planted);
        EXPECT_EQ(describe(root / "target"), target);
        EXPECT_EQ(readBytes(place.copyFile), "second bytes\n");
        struct stat st {};
        ASSERT_EQ(lstat(place.copyFile.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0600u);
        ASSERT_NO_FATAL_FAILURE(moveTo("b"));
        paste();
        EXPECT_EQ(fixtures::listNames(root / "b"), std::vector<std::string>{"second"});
        EXPECT_EQ(readBytes(root / "b/second"), "second bytes\n");
        EXPECT_EQ(describe(tempPath), planted);
        fixtures::removeTree(root / "b/second");
        fixtures::removeTree(place.copyFile);
        fixtures::removeTree(root / "target");
        fixtures::removeTree(root / "second-name");
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, PlantedTemp,
                         ::testing::Values(Planted{"SymbolicLink", plantLink, false},
                                           Planted{"OtherOwner", plantOtherOwners, true},
                                           Planted{"HardLink", plantHardLink, false},
                                           Planted{"Fifo", plantFifo, false}),
                         [](const auto &info) { return std::string(info.param.what); });

// The viewed file replaced by a directory: the path becomes that directory's,
// so a paste and a new file land inside it and Left goes up one level.
TEST_F(CopyPaste, AViewedFileReplacedByADirectoryIsListedAsOne) {
    fixtures::makeFile(root / "a/src.txt", "copied\n");
    fixtures::makeFile(root / "a/target", "viewed\n");
    Terminal &t = start(root / "a");
    ASSERT_NO_FATAL_FAILURE(copy("src.txt"));
    ASSERT_NO_FATAL_FAILURE(browser::open(t, "target"));
    t.sendRaw("v");
    ASSERT_EQ(browser::frameText(t, 1, browser::viewerColumn), "viewed") << t.dump();
    fixtures::removeTree(root / "a/target");
    fixtures::makeDir(root / "a/target");
    t.press(VTERM_KEY_DOWN);
    EXPECT_EQ(t.row(0), " " + root / "a/target/") << t.dump();
    paste();
    EXPECT_EQ(readBytes(root / "a/target/src.txt"), "copied\n");
    EXPECT_EQ(browser::listedIndex(t, "src.txt"), 0) << t.dump();
    t.ctrl('n');
    t.type("new.txt");
    t.press(VTERM_KEY_ENTER);
    t.type("n");
    t.ctrl('s');
    t.press(VTERM_KEY_ENTER);
    EXPECT_EQ(readBytes(root / "a/target/new.txt"), "n\n");
    t.press(VTERM_KEY_LEFT);
    EXPECT_EQ(t.row(0), " " + root / "a/") << t.dump();
    EXPECT_EQ(fixtures::listNames(root / "a").size(), 2u);
}

// Leaves a socket file at path, as a server that has gone leaves it.
void makeSocket(const std::string &path) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    ASSERT_LT(path.size(), sizeof addr.sun_path) << path;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(bind(fd, reinterpret_cast<const sockaddr *>(&addr), sizeof addr), 0) << path;
    close(fd);
}

// The viewed file replaced by what is neither a file nor a directory: the
// next pass lists the file's directory from the top, so a paste lands in
// that directory and Left goes up from it.
TEST_F(CopyPaste, AViewedFileReplacedByAFifoSocketOrDeviceListsItsDirectory) {
    const struct {
        const char *what;
        void (*plant)(const std::string &path);
    } kinds[] = {
        {"fifo", fixtures::makeFifo},
        {"socket", makeSocket},
        {"device", [](const std::string &path) { fixtures::makeLink("/dev/null", path); }},
    };
    fixtures::makeFile(root / "b/src.txt", "copied\n");
    for (const auto &kind : kinds) {
        SCOPED_TRACE(kind.what);
        fixtures::removeTree(root / "a");
        fixtures::makeDir(root / "a");
        fixtures::makeEntries(root / "a", 3);
        fixtures::makeFile(root / "a/target", "viewed\n");
        Terminal &t = start(root / "b");
        ASSERT_NO_FATAL_FAILURE(copy("src.txt"));
        ASSERT_NO_FATAL_FAILURE(moveTo("a"));
        ASSERT_NO_FATAL_FAILURE(browser::open(t, "target"));
        t.sendRaw("v");
        ASSERT_EQ(browser::frameText(t, 1, browser::viewerColumn), "viewed") << t.dump();
        fixtures::removeTree(root / "a/target");
        kind.plant(root / "a/target");
        t.press(VTERM_KEY_DOWN);
        EXPECT_EQ(t.row(0), " " + root / "a/") << t.dump();
        EXPECT_EQ(browser::shownNames(t), browser::topOfListing(root / "a")) << t.dump();
        EXPECT_EQ(browser::highlightedIndex(t), 0) << t.dump();
        EXPECT_EQ(t.row(3), "") << t.dump();
        paste();
        EXPECT_EQ(readBytes(root / "a/src.txt"), "copied\n");
        EXPECT_EQ(fixtures::listNames(root / "a").size(), 5u);
        t.press(VTERM_KEY_LEFT);
        EXPECT_EQ(t.row(0), " " + root.path() + "/") << t.dump();
        t.sendRaw("q");
        EXPECT_EQ(t.waitExit(), 0);
    }
}

} // namespace
