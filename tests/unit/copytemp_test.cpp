// Unit tests of copy and paste through the copy file: what each attempt
// reports, and pastes into directories whose path nearly fills the limit.
// They use the one fixed copy file, so they run with a /tmp of their own, or
// ctest runs them under the copy file's lock.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "files/copyfile.h"
#include "files/paths.h"
#include "fixtures.h"

namespace {

using fixtures::readBytes;

// Runs a started job's block copy to its end, as Ctrl-P and Ctrl-V do
// between their first and last steps. False when a block failed.
bool copyAllOf(CopyJob &job) {
    CopyStep step = CopyStep::more;
    while (step == CopyStep::more)
        step = copyNextBlock(job.blocks);
    return step == CopyStep::done;
}

// Ctrl-P's file work, step by step: the job started, its blocks copied,
// the copy file put in place and recorded.
CopyOutcome copyInSteps(const char *source, CopyRecord &copy) {
    CopyJob job;
    const CopyOutcome started = startCopy(source, job);
    if (started != CopyOutcome::started)
        return started;
    return copyAllOf(job) ? finishCopy(job, copy) : CopyOutcome::failed;
}

// Ctrl-V's file work, step by step: the new file filled from the copy and
// named dest only when complete.
PasteOutcome pasteInSteps(const CopyRecord &copy, const char *dest) {
    CopyJob job;
    const PasteOutcome started = startPaste(copy, dest, job);
    if (started != PasteOutcome::started)
        return started;
    return copyAllOf(job) ? finishPaste(job) : PasteOutcome::failed;
}

// Moves whatever stands at the copy file's path aside for the case and
// puts it back after.
class CopyTemp : public ::testing::Test {
  protected:
    void SetUp() override { hadTemp = rename(copyTempPath, aside.c_str()) == 0; }
    void TearDown() override {
        unlink(copyTempPath);
        if (hadTemp)
            rename(aside.c_str(), copyTempPath);
    }
    fixtures::TempDir tmp;
    const std::string dir = tmp.path();
    const std::string aside = dir + "/saved-temp";
    bool hadTemp = false;
};

TEST_F(CopyTemp, EachAttemptSaysWhatItDid) {
    fixtures::makeFile(dir + "/one", "one\n");
    fixtures::makeFile(dir + "/two", "two\n");
    fixtures::makeDir(dir + "/to");
    CopyRecord first;
    EXPECT_EQ(copyInSteps((dir + "/missing").c_str(), first), CopyOutcome::noSource);
    EXPECT_EQ(copyInSteps((dir + "/to").c_str(), first), CopyOutcome::noSource);
    EXPECT_LT(first.held.fd, 0);
    EXPECT_EQ(pasteInSteps(first, (dir + "/to/one").c_str()), PasteOutcome::noCopy);
    ASSERT_EQ(copyInSteps((dir + "/one").c_str(), first), CopyOutcome::copied);
    EXPECT_EQ(std::string(first.path), copyTempPath);
    EXPECT_EQ(pasteInSteps(first, (dir + "/to/one").c_str()), PasteOutcome::pasted);
    EXPECT_EQ(readBytes(dir + "/to/one"), "one\n");
    EXPECT_EQ(pasteInSteps(first, (dir + "/to/one").c_str()), PasteOutcome::refused);
    EXPECT_EQ(pasteInSteps(first, (dir + "/nowhere/one").c_str()), PasteOutcome::refused);
    // A later copy (as by another instance) replaces the file: the first
    // record no longer names what stands there.
    CopyRecord second;
    ASSERT_EQ(copyInSteps((dir + "/two").c_str(), second), CopyOutcome::copied);
    EXPECT_EQ(pasteInSteps(first, (dir + "/to/again").c_str()), PasteOutcome::noCopy);
    EXPECT_EQ(pasteInSteps(second, (dir + "/to/two").c_str()), PasteOutcome::pasted);
    EXPECT_EQ(readBytes(dir + "/to/two"), "two\n");
    EXPECT_EQ(fixtures::listNames(dir + "/to").size(), 2u);
}

// A paste whose open of the copy fails for a passing reason (here: no
// descriptor left) fails without forgetting the copy; it pastes afterwards.
TEST_F(CopyTemp, APasteThatCannotOpenTheCopyForNowKeepsItPending) {
    fixtures::makeFile(dir + "/one", "one\n");
    fixtures::makeDir(dir + "/to");
    CopyRecord copy;
    ASSERT_EQ(copyInSteps((dir + "/one").c_str(), copy), CopyOutcome::copied);
    struct rlimit old {};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &old), 0);
    std::vector<int> held;
    {
        const struct rlimit low = {64, old.rlim_max};
        ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
        for (int fd = open("/dev/null", O_RDONLY); fd >= 0; fd = open("/dev/null", O_RDONLY))
            held.push_back(fd);
        const PasteOutcome starved = pasteInSteps(copy, (dir + "/to/one").c_str());
        for (const int fd : held)
            close(fd);
        ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &old), 0);
        EXPECT_EQ(starved, PasteOutcome::failed);
    }
    EXPECT_EQ(pasteInSteps(copy, (dir + "/to/one").c_str()), PasteOutcome::pasted);
    EXPECT_EQ(readBytes(dir + "/to/one"), "one\n");
}

// Status codes of the forked cases below.
enum ChildStatus { childPassed = 0, childFailed = 1, childSetupFailed = 2, childNoNamespace = 3 };

// Runs body in a child with its own mount table whose /tmp is the directory
// root (the copy file's shared path then lies in it); the child's status.
int runWithTmpAt(const std::string &root, int (*body)()) {
    const pid_t child = fork();
    if (child == 0) {
        alarm(60);
        if (unshare(CLONE_NEWNS) != 0 ||
            mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount(root.c_str(), "/tmp", nullptr, MS_BIND, nullptr) != 0)
            _exit(childNoNamespace);
        _exit(body());
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

// The copy, then its file removed and a new file made at its path while
// no other inode is free: the new file would take the copy's inode.
int pasteAfterTheCopysInodeIsFree() {
    if (mkdir("/tmp/dst", 0700) != 0)
        return childSetupFailed;
    fixtures::makeFile("/tmp/src", "MINE\n");
    CopyRecord copy;
    if (copyInSteps("/tmp/src", copy) != CopyOutcome::copied)
        return childSetupFailed;
    int fillers = 0;
    for (;; ++fillers) {
        const FdHandle fill(open(("/tmp/fill" + std::to_string(fillers)).c_str(),
                                 O_WRONLY | O_CREAT | O_EXCL, 0600));
        if (fill.fd < 0)
            break;
    }
    // One inode free for the paste's own new file.
    if (fillers == 0 || unlink(("/tmp/fill" + std::to_string(fillers - 1)).c_str()) != 0 ||
        unlink(copyTempPath) != 0)
        return childSetupFailed;
    {
        const FdHandle other(open(copyTempPath, O_WRONLY | O_CREAT | O_EXCL, 0600));
        if (other.fd >= 0 && write(other.fd, "OTHER\n", 6) != 6)
            return childSetupFailed;
    }
    const PasteOutcome pasted = pasteInSteps(copy, "/tmp/dst/one");
    const std::string bytes = readBytes("/tmp/dst/one");
    return pasted == PasteOutcome::noCopy && bytes == "<missing>" ? childPassed : childFailed;
}

// Device and inode name a file only while it exists: the copy's file is
// held open, so no other file takes its inode, and a paste never takes
// another file's bytes for the copy. An ext4 image with hardly any free
// inodes makes the reuse certain.
TEST_F(CopyTemp, APasteNeverTakesTheFileThatReusedTheCopysInode) {
    const std::string mnt = dir + "/mnt";
    fixtures::makeDir(mnt, 0755);
    const fixtures::ScratchMount mounted(mnt, "ext4", "-N 16 -O ^has_journal");
    if (!mounted.isMounted())
        GTEST_SKIP() << "no ext4 image could be made and mounted (needs root and the right)";
    const int status = runWithTmpAt(mnt, pasteAfterTheCopysInodeIsFree);
    if (status == childNoNamespace)
        GTEST_SKIP() << "no private mount table with the image on /tmp can be made here "
                        "(/ cannot be made private, as in a chroot)";
    ASSERT_NE(status, childSetupFailed) << "the case could not be set up";
    EXPECT_EQ(status, childPassed);
}

// Every way of putting a paste in place, down to a file system with no
// unnamed files, no exclusive rename and no hard links: each pastes the
// bytes under the name with mode 0600, leaves no other name, and refuses
// a name that is taken.
TEST_F(CopyTemp, EachPlacingRoutePastesWholeAndNeverOverAName) {
    for (const char *flags : {"-", "noreplace", "nolink,noreplace"}) {
        SCOPED_TRACE(flags);
        fixtures::TempDir place;
        const std::string back = place / "back";
        const std::string mnt = place / "mnt";
        fixtures::makeDir(back, 0755);
        fixtures::makeDir(mnt, 0755);
        const fixtures::FuseMount mounted(mnt, back, flags);
        if (!mounted.isMounted())
            GTEST_SKIP() << mounted.whyNot();
        fixtures::makeFile(dir + "/one", "one\n");
        CopyRecord copy;
        ASSERT_EQ(copyInSteps((dir + "/one").c_str(), copy), CopyOutcome::copied);
        EXPECT_EQ(pasteInSteps(copy, (mnt + "/one").c_str()), PasteOutcome::pasted);
        EXPECT_EQ(readBytes(back + "/one"), "one\n");
        struct stat st {};
        ASSERT_EQ(stat((back + "/one").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        fixtures::makeFile(back + "/taken", "theirs\n");
        EXPECT_EQ(pasteInSteps(copy, (mnt + "/taken").c_str()), PasteOutcome::refused);
        EXPECT_EQ(readBytes(back + "/taken"), "theirs\n");
        EXPECT_EQ(fixtures::listNames(back).size(), 2u);
    }
}

// Where no hard link and no exclusive rename can be had, a paste killed
// part-way leaves nothing or an empty file under the name, never part of
// the copy.
TEST_F(CopyTemp, APasteKilledPartWayLeavesNoPartialFileUnderTheName) {
    fixtures::makeDir(dir + "/back", 0755);
    fixtures::makeDir(dir + "/mnt", 0755);
    const fixtures::FuseMount mounted(dir + "/mnt", dir + "/back", "nolink,noreplace");
    if (!mounted.isMounted())
        GTEST_SKIP() << mounted.whyNot();
    constexpr off_t size = 256 << 20;
    {
        const FdHandle big(open((dir + "/big").c_str(), O_WRONLY | O_CREAT, 0600));
        const std::string block(1 << 20, 'b');
        for (off_t at = 0; at < size; at += static_cast<off_t>(block.size()))
            ASSERT_EQ(write(big.fd, block.data(), block.size()),
                      static_cast<ssize_t>(block.size()));
    }
    CopyRecord copy;
    ASSERT_EQ(copyInSteps((dir + "/big").c_str(), copy), CopyOutcome::copied);
    const pid_t child = fork();
    if (child == 0)
        _exit(pasteInSteps(copy, (dir + "/mnt/big").c_str()) == PasteOutcome::pasted ? 0 : 1);
    // Watched until it ends; killed there if the name ever holds part of it.
    const std::string dest = dir + "/back/big";
    off_t partial = -1;
    int status = 0;
    while (waitpid(child, &status, WNOHANG) == 0) {
        struct stat st {};
        if (partial < 0 && stat(dest.c_str(), &st) == 0 && st.st_size > 0 && st.st_size < size) {
            partial = st.st_size;
            kill(child, SIGKILL);
        }
    }
    EXPECT_EQ(partial, -1) << "the name held " << partial << " bytes of the copy";
    struct stat st {};
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        ASSERT_EQ(stat(dest.c_str(), &st), 0);
        EXPECT_EQ(st.st_size, size);
    }
}

// Paths near the limit: a directory path of 4090 bytes has no room for a
// temporary name beside the pasted one, yet the paste works.
TEST_F(CopyTemp, PastesWhereTheDirectoryPathNearlyFillsThePathLimit) {
    const std::string deep = fixtures::makeDeepDir(dir, 4090);
    ASSERT_EQ(deep.size(), 4090u);
    fixtures::makeFile(dir + "/src", "pasted deep\n");
    CopyRecord copy;
    ASSERT_EQ(copyInSteps((dir + "/src").c_str(), copy), CopyOutcome::copied);
    EXPECT_EQ(pasteInSteps(copy, (deep + "/src").c_str()), PasteOutcome::pasted);
    EXPECT_EQ(readBytes(deep + "/src"), "pasted deep\n");
    EXPECT_EQ(fixtures::listNames(deep), std::vector<std::string>{"src"});
}

// The per-user copy file: in $XDG_RUNTIME_DIR only when that names the
// user's own directory of mode 0700, else in /tmp by the user's number.
TEST_F(CopyTemp, NamesThePerUserCopyFile) {
    const std::string inTmp = "/tmp/dirpad-copy-" + std::to_string(geteuid());
    fixtures::makeDir(dir + "/private", 0700);
    fixtures::makeDir(dir + "/open", 0755);
    struct Case {
        const char *runtimeDir; // nullptr: unset
        std::string expected;
    };
    const std::string privateDir = dir + "/private";
    const std::string openDir = dir + "/open";
    const std::string missingDir = dir + "/missing";
    const Case cases[] = {
        {nullptr, inTmp},         {privateDir.c_str(), privateDir + "/dirpad-copy"},
        {openDir.c_str(), inTmp}, {missingDir.c_str(), inTmp},
        {"relative", inTmp},      {"", inTmp},
    };
    const char *saved = std::getenv("XDG_RUNTIME_DIR");
    const std::string savedValue = saved != nullptr ? saved : "";
    for (const Case &c : cases) {
        if (c.runtimeDir == nullptr)
            unsetenv("XDG_RUNTIME_DIR");
        else
            setenv("XDG_RUNTIME_DIR", c.runtimeDir, 1);
        char path[pathCapacity];
        perUserCopyPath(path, pathCapacity);
        EXPECT_EQ(std::string(path), c.expected) << (c.runtimeDir ? c.runtimeDir : "unset");
    }
    if (saved != nullptr)
        setenv("XDG_RUNTIME_DIR", savedValue.c_str(), 1);
    else
        unsetenv("XDG_RUNTIME_DIR");
}

// With both the shared and the per-user path unusable, a copy is refused
// and neither is touched.
TEST_F(CopyTemp, RefusesACopyWhenNeitherCopyFileCanBeUsed) {
    fixtures::makeDir(dir + "/run", 0700);
    setenv("XDG_RUNTIME_DIR", (dir + "/run").c_str(), 1);
    fixtures::makeFile(dir + "/src", "bytes\n");
    ASSERT_EQ(mkfifo(copyTempPath, 0600), 0);
    fixtures::makeFile(dir + "/run/dirpad-copy", "earlier\n");
    ASSERT_EQ(link((dir + "/run/dirpad-copy").c_str(), (dir + "/run/second").c_str()), 0);
    CopyRecord copy;
    EXPECT_EQ(copyInSteps((dir + "/src").c_str(), copy), CopyOutcome::noTemp);
    EXPECT_LT(copy.held.fd, 0);
    // Each path is refused for what stands there.
    CopyJob job;
    ASSERT_EQ(startCopy((dir + "/src").c_str(), job), CopyOutcome::noTemp);
    ASSERT_EQ(job.refusedCount, 2);
    EXPECT_EQ(std::string(job.refused[0].path), copyTempPath);
    EXPECT_EQ(std::string(copyPathReason(job.refused[0])), "it is not a regular file");
    EXPECT_EQ(std::string(job.refused[1].path), dir + "/run/dirpad-copy");
    EXPECT_EQ(std::string(copyPathReason(job.refused[1])), "it has other links");
    EXPECT_EQ(readBytes(dir + "/run/dirpad-copy"), "earlier\n");
    struct stat st {};
    ASSERT_EQ(lstat(copyTempPath, &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    unsetenv("XDG_RUNTIME_DIR");
}

} // namespace
