// Unit tests of copy and paste through the copy file: what each attempt
// reports, and pastes into directories whose path nearly fills the limit.
// They use the one shared copy file, so ctest runs them under its lock.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "copyfile.h"
#include "fixtures.h"
#include "paths.h"

namespace {

using fixtures::readBytes;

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
    EXPECT_EQ(copyToTemp((dir + "/missing").c_str(), first), CopyOutcome::noSource);
    EXPECT_EQ(copyToTemp((dir + "/to").c_str(), first), CopyOutcome::noSource);
    EXPECT_FALSE(first.file.known);
    EXPECT_EQ(pasteFromTemp(first, (dir + "/to/one").c_str()), PasteOutcome::noCopy);
    ASSERT_EQ(copyToTemp((dir + "/one").c_str(), first), CopyOutcome::copied);
    EXPECT_EQ(std::string(first.path), copyTempPath);
    EXPECT_EQ(pasteFromTemp(first, (dir + "/to/one").c_str()), PasteOutcome::pasted);
    EXPECT_EQ(readBytes(dir + "/to/one"), "one\n");
    EXPECT_EQ(pasteFromTemp(first, (dir + "/to/one").c_str()), PasteOutcome::refused);
    EXPECT_EQ(pasteFromTemp(first, (dir + "/nowhere/one").c_str()), PasteOutcome::refused);
    // A later copy (as by another instance) replaces the file: the first
    // record no longer names what stands there.
    CopyRecord second;
    ASSERT_EQ(copyToTemp((dir + "/two").c_str(), second), CopyOutcome::copied);
    EXPECT_EQ(pasteFromTemp(first, (dir + "/to/again").c_str()), PasteOutcome::noCopy);
    EXPECT_EQ(pasteFromTemp(second, (dir + "/to/two").c_str()), PasteOutcome::pasted);
    EXPECT_EQ(readBytes(dir + "/to/two"), "two\n");
    EXPECT_EQ(fixtures::listNames(dir + "/to").size(), 2u);
}

// A paste whose open of the copy fails for a passing reason (here: no
// descriptor left) fails without forgetting the copy; it pastes afterwards.
TEST_F(CopyTemp, APasteThatCannotOpenTheCopyForNowKeepsItPending) {
    fixtures::makeFile(dir + "/one", "one\n");
    fixtures::makeDir(dir + "/to");
    CopyRecord copy;
    ASSERT_EQ(copyToTemp((dir + "/one").c_str(), copy), CopyOutcome::copied);
    struct rlimit old {};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &old), 0);
    std::vector<int> held;
    {
        const struct rlimit low = {64, old.rlim_max};
        ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
        for (int fd = open("/dev/null", O_RDONLY); fd >= 0; fd = open("/dev/null", O_RDONLY))
            held.push_back(fd);
        const PasteOutcome starved = pasteFromTemp(copy, (dir + "/to/one").c_str());
        for (const int fd : held)
            close(fd);
        ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &old), 0);
        EXPECT_EQ(starved, PasteOutcome::failed);
    }
    EXPECT_EQ(pasteFromTemp(copy, (dir + "/to/one").c_str()), PasteOutcome::pasted);
    EXPECT_EQ(readBytes(dir + "/to/one"), "one\n");
}

// Paths near the limit: a directory path of 4090 bytes has no room for a
// temporary name beside the pasted one, yet the paste works.
TEST_F(CopyTemp, PastesWhereTheDirectoryPathNearlyFillsThePathLimit) {
    const std::string deep = fixtures::makeDeepDir(dir, 4090);
    ASSERT_EQ(deep.size(), 4090u);
    fixtures::makeFile(dir + "/src", "pasted deep\n");
    CopyRecord copy;
    ASSERT_EQ(copyToTemp((dir + "/src").c_str(), copy), CopyOutcome::copied);
    EXPECT_EQ(pasteFromTemp(copy, (deep + "/src").c_str()), PasteOutcome::pasted);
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
    EXPECT_EQ(copyToTemp((dir + "/src").c_str(), copy), CopyOutcome::noTemp);
    EXPECT_FALSE(copy.file.known);
    EXPECT_EQ(readBytes(dir + "/run/dirpad-copy"), "earlier\n");
    struct stat st {};
    ASSERT_EQ(lstat(copyTempPath, &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    unsetenv("XDG_RUNTIME_DIR");
}

} // namespace
