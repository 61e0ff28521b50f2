// Unit tests of the editor's safe save: the temp-file route, the in-place
// route, links, refusals, and failures that must leave the old file whole.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "files/fdhandle.h"
#include "files/save.h"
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

// An extended attribute's value; empty when it is not there.
std::string attributeOf(const std::string &path, const char *name) {
    char value[4096];
    const ssize_t n = lgetxattr(path.c_str(), name, value, sizeof value);
    return n < 0 ? std::string() : std::string(value, static_cast<size_t>(n));
}

std::set<std::string> attributeNames(const std::string &path) {
    char list[4096];
    const ssize_t n = llistxattr(path.c_str(), list, sizeof list);
    std::set<std::string> names;
    for (ssize_t at = 0; at < n; at += static_cast<ssize_t>(std::strlen(list + at)) + 1)
        names.insert(list + at);
    return names;
}

// An access ACL as the kernel stores it in its attribute: a version, then
// (tag, permissions, id) entries sorted by tag.
constexpr uint16_t aclUserObj = 0x01;
constexpr uint16_t aclUser = 0x02;
constexpr uint16_t aclGroupObj = 0x04;
constexpr uint16_t aclMask = 0x10;
constexpr uint16_t aclOther = 0x20;
constexpr uint32_t aclNoId = 0xffffffff;

struct AclEntry {
    uint16_t tag;
    uint16_t perm;
    uint32_t id;
};

std::string aclBytes(const std::vector<AclEntry> &entries) {
    std::string bytes;
    const auto put = [&bytes](const void *data, size_t size) {
        bytes.append(static_cast<const char *>(data), size);
    };
    const uint32_t version = 2;
    put(&version, sizeof version);
    for (const AclEntry &e : entries) {
        put(&e.tag, sizeof e.tag);
        put(&e.perm, sizeof e.perm);
        put(&e.id, sizeof e.id);
    }
    return bytes;
}

class SafeSave : public ::testing::Test {
  protected:
    // Open to every user, for the cases run as another user.
    fixtures::TempDir tmp{0755};
    const std::string dir = tmp.path();
    // An in-place save may keep its text in the home directory: a private
    // one for each case.
    fixtures::PrivateHome home;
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

// An in-place rewrite cut by a failure part-way keeps the new text whole
// in the recovery file, beside the file where that directory takes it,
// else in the home directory (here the flush fails there too).
TEST_F(SafeSave, AnInPlaceSaveCutPartWayLeavesTheNewTextInTheRecoveryFile) {
    struct Case {
        const char *flags;
        std::string kept; // where the text must be, relative to the case
    };
    const Case cases[] = {{"failwrite=f", "back/f.save"}, {"failfsync", "home/dirpad.save"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.flags);
        fixtures::TempDir place;
        fixtures::makeDir(place / "back", 0755);
        fixtures::makeDir(place / "mnt", 0755);
        fixtures::makeDir(place / "home", 0755);
        setenv("HOME", (place / "home").c_str(), 1);
        const fixtures::FuseMount mounted(place / "mnt", place / "back", c.flags);
        if (!mounted.isMounted())
            GTEST_SKIP() << mounted.whyNot();
        fixtures::makeFile(place / "back/f", "old text\n");
        ASSERT_EQ(link((place / "back/f").c_str(), (place / "back/g").c_str()), 0);
        EXPECT_FALSE(save(place / "mnt/f", "the new text\n"));
        EXPECT_EQ(readBytes(place / c.kept), "the new text\n");
        EXPECT_EQ(statOf(place / c.kept).st_mode & 0777, 0600u);
    }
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

// A name that ends in "/" names a directory: refused as one where it is
// one, and for what stands there otherwise; never as the links rule.
TEST_F(SafeSave, ANameEndingInASlashIsRefusedForWhatItNames) {
    mkdir((dir + "/sub").c_str(), 0755);
    fixtures::makeFile(dir + "/f", "old\n");
    const struct {
        const char *name;
        SaveRefusal refusal;
        int error;
    } cases[] = {
        {"/sub/", SaveRefusal::directory, 0},
        {"/missing/", SaveRefusal::system, ENOENT},
        {"/f/", SaveRefusal::system, ENOTDIR},
    };
    for (const auto &c : cases) {
        SaveFailure why;
        EXPECT_FALSE(saveFileSafely((dir + c.name).c_str(), "x", "\n", FileId{}, &why)) << c.name;
        EXPECT_EQ(why.refusal, c.refusal) << c.name;
        EXPECT_EQ(why.error, c.error) << c.name;
    }
    EXPECT_EQ(readBytes(dir + "/f"), "old\n");
    EXPECT_EQ(namesIn(dir), (std::set<std::string>{"f", "sub"}));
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

// In a sticky world-writable directory a link is followed only when it is
// the saving user's or the directory owner's, as the kernel's protected
// links rule has it whatever the system's setting; a dangling one too.
TEST_F(SafeSave, FollowsAPlantedLinkOnlyWhereTheKernelRuleWould) {
    if (geteuid() != 0)
        GTEST_SKIP() << "planting a link of another user needs root";
    const std::string shared = dir + "/shared";
    fixtures::makeDir(shared, 01777);
    fixtures::makeFile(dir + "/victim", "root's own\n");
    chmod((dir + "/victim").c_str(), 0644);
    // Planted by the other user: to root's file, and to a name not there.
    // And one to root's directory, met on the way to a file in it.
    ASSERT_TRUE(fixtures::runAsOtherUser([&] {
        return symlink((dir + "/victim").c_str(), (shared + "/planted").c_str()) == 0 &&
               symlink((dir + "/created").c_str(), (shared + "/dangling").c_str()) == 0 &&
               symlink(dir.c_str(), (shared + "/planted-dir").c_str()) == 0;
    }));
    EXPECT_FALSE(save(shared + "/planted-dir/victim", "PWNED\n"));
    EXPECT_FALSE(save(shared + "/planted", "PWNED\n"));
    EXPECT_FALSE(save(shared + "/dangling", "PWNED\n"));
    EXPECT_EQ(readBytes(dir + "/victim"), "root's own\n");
    EXPECT_FALSE(std::filesystem::exists(dir + "/created"));
    // Each link on the way counts: root's own link to the planted one.
    fixtures::makeLink(shared + "/planted", dir + "/mine");
    EXPECT_FALSE(save(dir + "/mine", "PWNED\n"));
    EXPECT_EQ(readBytes(dir + "/victim"), "root's own\n");
    // Root's own link there is followed; so is one of the directory's owner.
    fixtures::makeLink(dir + "/victim", shared + "/own");
    EXPECT_TRUE(save(shared + "/own", "through own link\n"));
    EXPECT_EQ(readBytes(dir + "/victim"), "through own link\n");
    fixtures::makeLink(dir, shared + "/own-dir");
    EXPECT_TRUE(save(shared + "/own-dir/victim", "through own directory link\n"));
    EXPECT_EQ(readBytes(dir + "/victim"), "through own directory link\n");
    ASSERT_EQ(lchown(shared.c_str(), nobody, nobody), 0);
    EXPECT_TRUE(save(shared + "/planted", "owner's link\n"));
    EXPECT_EQ(readBytes(dir + "/victim"), "owner's link\n");
}

// A file that exists but cannot be read (mode 0622 seen by another user)
// is never saved over: loading notes it as not read whole.
TEST_F(SafeSave, NeverSavesOverAFileThatCouldNotBeRead) {
    const std::string file = dir + "/unreadable";
    fixtures::makeFile(file, "secret contents\n");
    chmod(file.c_str(), 0622);
    if (geteuid() != 0)
        GTEST_SKIP() << "the file must be another user's, which needs root";
    EXPECT_TRUE(fixtures::runAsOtherUser([&] {
        char buffer[64] = {};
        const LoadResult got = readFileStart(file.c_str(), buffer, sizeof buffer);
        return got.length == 0 && !got.opened && !got.whole && got.file.known &&
               !save(file, "typed\n", got.file);
    }));
    EXPECT_EQ(readBytes(file), "secret contents\n");
}

// A save works relative to its directory: a directory path of 4090 bytes
// leaves no room for a temp name beside the file, yet it is saved.
TEST_F(SafeSave, SavesWhereTheDirectoryPathNearlyFillsThePathLimit) {
    const std::string deep = fixtures::makeDeepDir(dir, 4090);
    ASSERT_EQ(deep.size(), 4090u);
    const std::string file = deep + "/f";
    EXPECT_TRUE(save(file, "new\n"));
    EXPECT_TRUE(save(file, "again\n")); // over the old one
    EXPECT_EQ(readBytes(file), "again\n");
    EXPECT_EQ(namesIn(deep), std::set<std::string>{"f"});
}

// A save killed part-way leaves the old file and no temp name: the new
// file has no name until it is whole. The save is cut off at its write past
// 1 MiB by the file size limit, whose signal ends it there.
TEST_F(SafeSave, ASaveKilledPartWayLeavesNoTempName) {
    const std::string file = dir + "/f";
    fixtures::makeFile(file, "old\n");
    const std::string big(4 << 20, 'n');
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const struct rlimit limit = {1 << 20, 1 << 20};
        signal(SIGXFSZ, SIG_DFL);
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
            _exit(2);
        save(file, big);
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ)
        << "the save was not cut off part-way (status " << status << ")";
    EXPECT_EQ(namesIn(dir), std::set<std::string>{"f"});
    EXPECT_EQ(readBytes(file), "old\n");
}

// Extended attributes and the ACL of the old file are the new file's, and
// nothing the new file inherited from the directory's default ACL stays.
TEST_F(SafeSave, KeepsExtendedAttributesAndTheAclExactly) {
    const std::string file = dir + "/f";
    fixtures::makeFile(file, "old\n");
    chmod(file.c_str(), 0640);
    if (setxattr(file.c_str(), "user.note", "kept", 4, 0) != 0)
        GTEST_SKIP() << "this file system takes no user attributes: " << std::strerror(errno);
    // An ACL granting the other user read and write.
    const std::string acl = aclBytes({{aclUserObj, 6, aclNoId},
                                      {aclUser, 6, nobody},
                                      {aclGroupObj, 4, aclNoId},
                                      {aclMask, 6, aclNoId},
                                      {aclOther, 0, aclNoId}});
    if (setxattr(file.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) != 0)
        GTEST_SKIP() << "this file system takes no ACL: " << std::strerror(errno);
    // The directory would give new files an ACL the old file lacks.
    const std::string inherit = aclBytes({{aclUserObj, 7, aclNoId},
                                          {aclUser, 7, nobody + 1},
                                          {aclGroupObj, 5, aclNoId},
                                          {aclMask, 7, aclNoId},
                                          {aclOther, 5, aclNoId}});
    ASSERT_EQ(setxattr(dir.c_str(), "system.posix_acl_default", inherit.data(), inherit.size(), 0),
              0);
    const std::string plain = dir + "/plain";
    fixtures::makeFile(plain, "old\n");
    ASSERT_EQ(removexattr(plain.c_str(), "system.posix_acl_access"), 0);
    chmod(plain.c_str(), 0644);
    const ino_t before = statOf(file).st_ino;
    const mode_t mode = statOf(file).st_mode & 07777; // the ACL's mask shows in it
    ASSERT_TRUE(save(file, "new\n"));
    ASSERT_TRUE(save(plain, "new\n"));
    EXPECT_NE(statOf(file).st_ino, before) << "not the temp-file route";
    EXPECT_EQ(attributeOf(file, "user.note"), "kept");
    EXPECT_EQ(attributeOf(file, "system.posix_acl_access"), acl);
    EXPECT_EQ(statOf(file).st_mode & 07777, mode);
    EXPECT_EQ(attributeNames(plain), std::set<std::string>{});
    EXPECT_EQ(statOf(plain).st_mode & 07777, 0644u);
}

// An in-place save (a file with two links) first reserves the room it
// needs: on a full file system it is refused and the file stays as it was,
// also where a reservation that fails part-way keeps blocks and raises the
// size (ext4 does; tmpfs undoes it itself).
TEST_F(SafeSave, AnInPlaceSaveOnAFullDiskLeavesTheFileAsItWas) {
    const std::pair<const char *, const char *> fileSystems[] = {{"tmpfs", "size=1m"},
                                                                 {"ext4", "-m 0"}};
    int tried = 0;
    for (const auto &[type, options] : fileSystems) {
        SCOPED_TRACE(type);
        const std::string small = dir + "/small-" + type;
        fixtures::makeDir(small, 0755);
        const fixtures::ScratchMount mounted(small, type, options);
        if (!mounted.isMounted())
            continue;
        ++tried;
        const std::string file = small + "/f";
        const std::string old(400 << 10, 'o');
        fixtures::makeFile(file, old);
        ASSERT_EQ(link(file.c_str(), (small + "/g").c_str()), 0);
        // Fill what is left but 100 KiB.
        struct statvfs fs {};
        ASSERT_EQ(statvfs(small.c_str(), &fs), 0);
        const size_t left = fs.f_bavail * fs.f_frsize;
        ASSERT_GT(left, size_t{100} << 10);
        fixtures::makeFile(small + "/filler", std::string(left - (100 << 10), 'f'));
        EXPECT_FALSE(save(file, std::string(600 << 10, 'n')));
        EXPECT_TRUE(readBytes(file) == old) << "now " << readBytes(file).size() << " bytes";
        // Refused before any write: no recovery file is left anywhere.
        std::set<std::string> names = namesIn(small);
        names.erase("lost+found");
        EXPECT_EQ(names, (std::set<std::string>{"f", "g", "filler"}));
        EXPECT_EQ(namesIn(home.path()), std::set<std::string>{});
        EXPECT_EQ(statOf(file).st_nlink, 2u);
        // A save that fits still goes in place.
        EXPECT_TRUE(save(file, "short\n"));
        EXPECT_EQ(readBytes(small + "/g"), "short\n");
    }
    if (tried == 0)
        GTEST_SKIP() << "no small file system can be mounted here (needs root and the right)";
}

// Where the file system cannot reserve room (ext2 here), an in-place save
// goes ahead as before, unguarded.
TEST_F(SafeSave, AnInPlaceSaveWithoutReservationStillWrites) {
    const std::string mnt = dir + "/ext2";
    fixtures::makeDir(mnt, 0755);
    const fixtures::ScratchMount mounted(mnt, "ext2", "");
    if (!mounted.isMounted())
        GTEST_SKIP() << "no ext2 image could be made and mounted (needs root, mkfs.ext2 and "
                        "loop devices)";
    const std::string file = mnt + "/f";
    fixtures::makeFile(file, "old\n");
    ASSERT_EQ(link(file.c_str(), (mnt + "/g").c_str()), 0);
    const FdHandle probe(open(file.c_str(), O_WRONLY));
    const bool reserves = fallocate(probe.fd, 0, 0, 1 << 20) == 0;
    const ino_t before = statOf(file).st_ino;
    EXPECT_TRUE(save(file, std::string(100000, 'n')));
    EXPECT_EQ(readBytes(mnt + "/g"), std::string(100000, 'n'));
    EXPECT_EQ(statOf(file).st_ino, before);
    if (reserves)
        GTEST_SKIP()
            << "this kernel's ext2 reserves room after all; the unguarded path was not met";
}

} // namespace
