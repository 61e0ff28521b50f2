// Unit tests of the editor's safe save: the temp-file route, the in-place
// route, links, refusals, and failures that must leave the old file whole.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>

#include "fileman.h"
#include "fixtures.h"

namespace {

using fixtures::readBytes;
constexpr uid_t nobody = fixtures::otherUser;

struct stat statOf(const std::string &path) {
    struct stat st {};
    lstat(path.c_str(), &st);
    return st;
}

std::set<std::string> namesIn(const std::string &dir) {
    std::set<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(dir))
        names.insert(entry.path().filename().string());
    return names;
}

bool save(const std::string &path, const std::string &bytes, const FileId &keep = FileId{}) {
    return saveFileSafely(path.c_str(), bytes, "", keep);
}

class SafeSave : public ::testing::Test {
  protected:
    // Open to every user, for the cases run as another user.
    fixtures::TempDir tmp{0755};
    const std::string dir = tmp.path();
};

TEST_F(SafeSave, ReplacesThroughATempFileKeepingTheMode) {
    const std::string file = dir + "/f";
    fixtures::makeFile(file, "old contents");
    chmod(file.c_str(), 0741);
    const ino_t before = statOf(file).st_ino;
    EXPECT_TRUE(saveFileSafely(file.c_str(), "new", "\n", FileId{}));
    EXPECT_EQ(readBytes(file), "new\n");
    EXPECT_EQ(statOf(file).st_mode & 07777, 0741u);
    EXPECT_NE(statOf(file).st_ino, before); // renamed into place
    EXPECT_EQ(namesIn(dir), std::set<std::string>{"f"});
}

TEST_F(SafeSave, GivesANewFileTheModeFopenWould) {
    const mode_t old = umask(027);
    EXPECT_TRUE(save(dir + "/new", "text\n"));
    umask(old);
    EXPECT_EQ(readBytes(dir + "/new"), "text\n");
    EXPECT_EQ(statOf(dir + "/new").st_mode & 07777, 0640u);
    EXPECT_EQ(namesIn(dir), std::set<std::string>{"new"});
}

TEST_F(SafeSave, WritesThroughSymbolicLinks) {
    mkdir((dir + "/sub").c_str(), 0755);
    fixtures::makeFile(dir + "/sub/target", "old");
    chmod((dir + "/sub/target").c_str(), 0600);
    fixtures::makeLink("sub/target", dir + "/link");
    fixtures::makeLink("link", dir + "/link2");
    fixtures::makeLink("sub/nothing", dir + "/dangling");
    EXPECT_TRUE(save(dir + "/link2", "via links\n"));
    EXPECT_EQ(readBytes(dir + "/sub/target"), "via links\n");
    EXPECT_EQ(statOf(dir + "/sub/target").st_mode & 07777, 0600u);
    EXPECT_TRUE(S_ISLNK(statOf(dir + "/link").st_mode));
    EXPECT_TRUE(save(dir + "/dangling", "made\n"));
    EXPECT_EQ(readBytes(dir + "/sub/nothing"), "made\n");
    EXPECT_TRUE(S_ISLNK(statOf(dir + "/dangling").st_mode));
    fixtures::makeLink("loop", dir + "/loop");
    EXPECT_FALSE(save(dir + "/loop", "x\n"));
    EXPECT_EQ(namesIn(dir + "/sub"), (std::set<std::string>{"nothing", "target"}));
}

TEST_F(SafeSave, RewritesAFileWithSeveralLinksInPlace) {
    fixtures::makeFile(dir + "/a", "old");
    ASSERT_EQ(link((dir + "/a").c_str(), (dir + "/b").c_str()), 0);
    const ino_t before = statOf(dir + "/a").st_ino;
    EXPECT_TRUE(save(dir + "/a", "shared\n"));
    EXPECT_EQ(statOf(dir + "/a").st_ino, before);
    EXPECT_EQ(readBytes(dir + "/b"), "shared\n");
    EXPECT_EQ(namesIn(dir), (std::set<std::string>{"a", "b"}));
}

TEST_F(SafeSave, WritesACharacterDeviceInPlace) {
    EXPECT_TRUE(save("/dev/null", "gone\n"));
    EXPECT_TRUE(S_ISCHR(statOf("/dev/null").st_mode));
}

TEST_F(SafeSave, RefusesWhatCouldBlockOrIsNoFile) {
    mkfifo((dir + "/fifo").c_str(), 0600);
    mkdir((dir + "/sub").c_str(), 0755);
    const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, (dir + "/sock").c_str(), sizeof addr.sun_path - 1);
    ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
    for (const char *name : {"/fifo", "/sub", "/sock"})
        EXPECT_FALSE(save(dir + name, "x\n")) << name; // a FIFO open would hang here
    close(sock);
    EXPECT_TRUE(S_ISFIFO(statOf(dir + "/fifo").st_mode));
    EXPECT_FALSE(save("", "x\n"));
    EXPECT_EQ(namesIn(dir), (std::set<std::string>{"fifo", "sock", "sub"}));
}

TEST_F(SafeSave, RefusesTheFileThatWasNotLoadedWhole) {
    fixtures::makeFile(dir + "/big", std::string("a\0b", 3));
    ASSERT_EQ(link((dir + "/big").c_str(), (dir + "/other-name").c_str()), 0);
    fixtures::makeLink("big", dir + "/link");
    const struct stat st = statOf(dir + "/big");
    const FileId keep{st.st_dev, st.st_ino, true};
    for (const char *name : {"/big", "/other-name", "/link"})
        EXPECT_FALSE(save(dir + name, "a\n", keep)) << name;
    EXPECT_EQ(readBytes(dir + "/big"), std::string("a\0b", 3));
    EXPECT_TRUE(save(dir + "/elsewhere", "a\n", keep));
}

TEST_F(SafeSave, LeavesTheOldFileWholeWhenTheDiskFills) {
    const std::string file = dir + "/f";
    const std::string old(3000, 'o');
    fixtures::makeFile(file, old);
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    small.rlim_cur = 4096;
    signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &small);
    const bool ok = save(file, std::string(100000, 'n'));
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, SIG_DFL);
    EXPECT_FALSE(ok);
    EXPECT_EQ(readBytes(file), old);
    EXPECT_EQ(namesIn(dir), std::set<std::string>{"f"});
}

TEST_F(SafeSave, FailsInADirectoryThatDoesNotExist) {
    EXPECT_FALSE(save(dir + "/missing/f", "x\n"));
    EXPECT_EQ(namesIn(dir), std::set<std::string>{});
}

TEST_F(SafeSave, RefusesAFileThatCannotBeOpenedForWriting) {
    // The owner's own read-only file in the owner's own directory: a rename
    // over it would work, but a save must not write past that protection.
    const std::string file = dir + "/readonly";
    fixtures::makeFile(file, "old");
    chmod(file.c_str(), 0444);
    if (geteuid() == 0) {
        ASSERT_EQ(chown(dir.c_str(), nobody, nobody), 0);
        ASSERT_EQ(chown(file.c_str(), nobody, nobody), 0);
    }
    const auto refused = [&] { return !save(file, "new\n"); };
    EXPECT_TRUE(fixtures::runAsOtherUser(refused));
    EXPECT_EQ(readBytes(file), "old");
    EXPECT_EQ(namesIn(dir), std::set<std::string>{"readonly"});
}

TEST_F(SafeSave, RewritesInPlaceWhereATempFileCannotKeepTheFile) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to set up files of another user";
    // A directory closed to the user, a file of the user's own inside.
    mkdir((dir + "/closed").c_str(), 0755);
    const std::string mine = dir + "/closed/mine";
    fixtures::makeFile(mine, "old");
    ASSERT_EQ(chown(mine.c_str(), nobody, nobody), 0);
    // An open directory, a file whose group the user may not give.
    mkdir((dir + "/open").c_str(), 0755);
    ASSERT_EQ(chown((dir + "/open").c_str(), nobody, nobody), 0);
    const std::string group = dir + "/open/group";
    fixtures::makeFile(group, "old");
    ASSERT_EQ(chown(group.c_str(), nobody, 0), 0);
    chmod(group.c_str(), 0664);
    const ino_t mineBefore = statOf(mine).st_ino;
    const ino_t groupBefore = statOf(group).st_ino;
    EXPECT_TRUE(fixtures::runAsOtherUser(
        [&] { return save(mine, "in place\n") && save(group, "kept\n"); }));
    EXPECT_EQ(readBytes(mine), "in place\n");
    EXPECT_EQ(statOf(mine).st_ino, mineBefore);
    EXPECT_EQ(readBytes(group), "kept\n");
    EXPECT_EQ(statOf(group).st_ino, groupBefore);
    EXPECT_EQ(statOf(group).st_gid, 0u);
    EXPECT_EQ(namesIn(dir + "/open"), std::set<std::string>{"group"});
    // Neither route is open for a file the user cannot write.
    const std::string locked = dir + "/open/locked";
    fixtures::makeFile(locked, "old");
    chmod(locked.c_str(), 0644);
    EXPECT_TRUE(fixtures::runAsOtherUser([&] { return !save(locked, "no\n"); }));
    EXPECT_EQ(readBytes(locked), "old");
    EXPECT_EQ(statOf(locked).st_uid, 0u);
}

} // namespace
