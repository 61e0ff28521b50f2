// Unit tests of the recovery file that keeps an editor's text when the
// terminal goes: its name beside the file or in the home directory, names
// already taken, and the places that take no file.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "files/save.h"
#include "fixtures.h"

namespace {

using fixtures::readBytes;
using fixtures::TempDir;

constexpr const char *text = "typed\n and kept";

mode_t modeOf(const std::string &path) {
    struct stat st {};
    lstat(path.c_str(), &st);
    return st.st_mode & 07777;
}

// HOME is a private directory for each case, and comes back afterwards.
class RecoveryFile : public ::testing::Test {
  protected:
    void TearDown() override { umask(savedMask); }
    fixtures::PrivateHome home{0777};
    mode_t savedMask = umask(022);
};

TEST_F(RecoveryFile, TakesTheFirstFreeNameBesideTheFile) {
    struct Case {
        const char *name;
        std::vector<std::string> taken; // names there before, each holding "old"
        bool danglingLink;              // f.txt.save is a link to a missing name instead
        std::string written;
    };
    const Case cases[] = {
        {"free", {}, false, "f.txt.save"},
        {".save taken", {"f.txt.save"}, false, "f.txt.save.1"},
        {".save and .save.1 taken", {"f.txt.save", "f.txt.save.1"}, false, "f.txt.save.2"},
        {"a link is not followed", {}, true, "f.txt.save.1"},
    };
    for (const Case &c : cases) {
        TempDir dir;
        for (const std::string &name : c.taken)
            fixtures::makeFile(dir / name, "old");
        if (c.danglingLink)
            fixtures::makeLink(dir / "elsewhere", dir / "f.txt.save");
        RecoveryPlace where;
        ASSERT_TRUE(writeRecoveryFile((dir / "f.txt").c_str(), text, &where)) << c.name;
        EXPECT_EQ(std::string(where.path), dir / c.written) << c.name;
        EXPECT_EQ(readBytes(dir / c.written), text) << c.name;
        EXPECT_EQ(modeOf(dir / c.written), 0600u) << c.name;
        for (const std::string &name : c.taken)
            EXPECT_EQ(readBytes(dir / name), "old") << c.name;
        EXPECT_EQ(readBytes(dir / "elsewhere"), "<missing>") << c.name;
        EXPECT_EQ(fixtures::listNames(home.path()).size(), 0u) << c.name;
    }
}

TEST_F(RecoveryFile, GoesToTheHomeDirectoryWhereTheFilesDirectoryTakesNone) {
    TempDir dir{0755};
    const std::string inMissing = dir / "missing/f.txt";
    const std::string directory = dir.path() + "/";
    RecoveryPlace where;
    EXPECT_TRUE(writeRecoveryFile(inMissing.c_str(), text, &where));
    EXPECT_EQ(std::string(where.path), home / "dirpad.save");
    EXPECT_EQ(readBytes(home / "dirpad.save"), text);
    EXPECT_EQ(modeOf(home / "dirpad.save"), 0600u);
    // A directory's path names no file to put the name beside.
    EXPECT_TRUE(writeRecoveryFile(directory.c_str(), "second"));
    EXPECT_EQ(readBytes(home / "dirpad.save.1"), "second");
    EXPECT_EQ(fixtures::listNames(dir.path()).size(), 0u);
    // A directory the user may not write in.
    fixtures::removeTree(home / "dirpad.save");
    chmod(dir.path().c_str(), 0555);
    const std::string file = dir / "f.txt";
    EXPECT_TRUE(fixtures::runAsOtherUser([&] { return writeRecoveryFile(file.c_str(), text); }));
    chmod(dir.path().c_str(), 0755);
    EXPECT_EQ(readBytes(home / "dirpad.save"), text);
    EXPECT_EQ(fixtures::listNames(dir.path()).size(), 0u);
}

// The way to the file's directory follows links only as a save would: a
// link that another user planted in a sticky shared directory leads the
// recovery file to the home directory, not into the directory it names.
TEST_F(RecoveryFile, FollowsAPlantedDirectoryLinkOnlyWhereASaveWould) {
    if (geteuid() != 0)
        GTEST_SKIP() << "planting a link of another user needs root";
    TempDir dir{0755};
    const std::string shared = dir / "shared";
    const std::string target = dir / "target";
    fixtures::makeDir(shared, 01777);
    fixtures::makeDir(target, 0755);
    ASSERT_TRUE(fixtures::runAsOtherUser(
        [&] { return symlink(target.c_str(), (shared + "/planted").c_str()) == 0; }));
    fixtures::makeLink(target, shared + "/own");
    EXPECT_TRUE(writeRecoveryFile((shared + "/planted/f.txt").c_str(), text));
    EXPECT_EQ(fixtures::listNames(target), std::vector<std::string>{});
    EXPECT_EQ(readBytes(home / "dirpad.save"), text);
    EXPECT_TRUE(writeRecoveryFile((shared + "/own/f.txt").c_str(), "own link"));
    EXPECT_EQ(readBytes(target + "/f.txt.save"), "own link");
}

TEST_F(RecoveryFile, WritesNothingWhereNoPlaceTakesIt) {
    TempDir dir;
    const std::string inMissing = dir / "missing/f.txt";
    setenv("HOME", (dir / "no-home").c_str(), 1);
    RecoveryPlace where;
    EXPECT_FALSE(writeRecoveryFile(inMissing.c_str(), text, &where));
    EXPECT_EQ(std::string(where.path), "");
    EXPECT_EQ(std::string(where.besideWhy), "No such file or directory");
    EXPECT_EQ(std::string(where.homeWhy), "No such file or directory");
    unsetenv("HOME");
    RecoveryPlace noHome;
    EXPECT_FALSE(writeRecoveryFile(inMissing.c_str(), text, &noHome));
    EXPECT_EQ(std::string(noHome.besideWhy), "No such file or directory");
    EXPECT_EQ(std::string(noHome.homeWhy), "HOME is not set");
    EXPECT_EQ(fixtures::listNames(dir.path()).size(), 0u);
}

} // namespace
