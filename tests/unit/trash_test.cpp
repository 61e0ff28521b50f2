// Unit tests of the trash's rules against plain models: the name each try
// takes (NAME, NAME.2, ... cut to fit its info file's name, never inside a
// UTF-8 sequence) and the percent-encoding of Path=; and of what the file
// work leaves: the entry's identity, the info file taken away when the move
// fails, the rename that never replaces.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "files/entryid.h"
#include "files/entryops.h"
#include "files/fdhandle.h"
#include "files/trash.h"
#include "fixtures.h"

namespace {

// Path= as a reader would write it by hand: each byte that is not a
// letter, digit, "-", ".", "_", "~" or "/" as %XX.
std::string modelEncode(const std::string &path) {
    const std::string kept = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-._~/";
    std::string out;
    for (const char c : path) {
        if (kept.find(c) != std::string::npos) {
            out += c;
            continue;
        }
        char hex[4];
        std::snprintf(hex, sizeof hex, "%%%02X", static_cast<unsigned char>(c));
        out += hex;
    }
    return out;
}

// Bytes of the UTF-8 sequence a byte starts: 1 for ASCII and for a byte
// that starts none.
size_t sequenceLength(unsigned char lead) {
    if (lead >= 0xF0 && lead < 0xF8)
        return 4;
    if (lead >= 0xE0)
        return 3;
    if (lead >= 0xC0)
        return 2;
    return 1;
}

// The trash name as the rule says it: whole characters of name taken while
// they fit beside the suffix and ".trashinfo" in 255 bytes.
std::string modelTrashName(const std::string &name, int n) {
    const std::string suffix = n > 1 ? "." + std::to_string(n) : "";
    const size_t room = 255 - 10 - suffix.size();
    std::string base;
    for (size_t i = 0; i < name.size();) {
        const size_t len =
            std::min(sequenceLength(static_cast<unsigned char>(name[i])), name.size() - i);
        if (base.size() + len > room)
            break;
        base += name.substr(i, len);
        i += len;
    }
    return base + suffix;
}

std::string trashName(const std::string &name, int n) {
    char out[entryNameMax + 1];
    EXPECT_TRUE(formTrashName(name.c_str(), n, out, sizeof out)) << name;
    return out;
}

TEST(TrashName, TakesNameThenNumbersCutToFitTheInfoFile) {
    const std::string e = "\xc3\xa9";            // two bytes
    const std::string euro = "\xe2\x82\xac";     // three
    const std::string clef = "\xf0\x9d\x84\x9e"; // four
    std::vector<std::string> names = {"notes.txt", "a", ".hidden", "report.tar.gz", e + ".txt"};
    // Names at and around the length that fills the info file's name, with
    // each width of character standing across the cut.
    for (const std::string &wide : {std::string("x"), e, euro, clef})
        for (size_t len = 238; len <= 250; ++len) {
            std::string name(len, 'n');
            name.replace(len - 8, 0, wide);
            names.push_back(name.substr(0, 255));
            names.push_back(std::string(len - wide.size(), 'n') + wide);
        }
    for (const std::string &name : names)
        for (const int n : {1, 2, 3, 9, 10, 99, 100, 12345}) {
            SCOPED_TRACE(name + " try " + std::to_string(n));
            const std::string got = trashName(name, n);
            EXPECT_EQ(got, modelTrashName(name, n));
            EXPECT_LE(got.size() + 10, 255u);
        }
    EXPECT_EQ(trashName("notes.txt", 1), "notes.txt");
    EXPECT_EQ(trashName("notes.txt", 2), "notes.txt.2");
}

// Bytes that start no sequence are cut where the room ends, never to nothing.
TEST(TrashName, BytesThatStartNoSequenceAreCutAtTheRoom) {
    const std::string strays(255, '\x80');
    EXPECT_EQ(trashName(strays, 1), std::string(245, '\x80'));
    EXPECT_EQ(trashName(strays, 2), std::string(243, '\x80') + ".2");
}

TEST(TrashName, RefusesAnOutTooSmall) {
    char out[8];
    EXPECT_TRUE(formTrashName("abc", 2, out, sizeof out));
    EXPECT_FALSE(formTrashName("abcdef", 2, out, sizeof out));
}

TEST(TrashPath, PercentEncodesLikeThePlainModel) {
    std::vector<std::string> paths = {"/home/u/notes.txt", "sub/a b%c.txt", "/caf\xc3\xa9",
                                      "/100% & more?#[]", "~user/x-y_z.~"};
    std::string every;
    for (int c = 1; c < 256; ++c)
        every += static_cast<char>(c);
    paths.push_back(every);
    std::mt19937 random(25);
    for (int i = 0; i < 200; ++i) {
        std::string path;
        for (int len = static_cast<int>(random() % 40); len > 0; --len)
            path += static_cast<char>(1 + random() % 255);
        paths.push_back(path);
    }
    for (const std::string &path : paths) {
        char out[2048];
        ASSERT_TRUE(encodeTrashPath(path.c_str(), out, sizeof out)) << path;
        EXPECT_EQ(out, modelEncode(path)) << path;
    }
}

TEST(TrashPath, RefusesAnOutThatCannotHoldItAll) {
    const std::string encoded = modelEncode("/a b"); // "/a%20b", 6 bytes
    std::vector<char> out(encoded.size() + 1);
    EXPECT_TRUE(encodeTrashPath("/a b", out.data(), out.size()));
    EXPECT_EQ(out.data(), encoded);
    EXPECT_FALSE(encodeTrashPath("/a b", out.data(), out.size() - 1));
    EXPECT_FALSE(encodeTrashPath("/a b", out.data(), 3)) << "never half of a %XX";
}

int openDir(const std::string &path) {
    return open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

TEST(EntryIdentity, TellsTheSameEntryFromOneThatTookItsName) {
    const fixtures::TempDir dir;
    fixtures::makeFile(dir / "a", "one");
    fixtures::makeFile(dir / "b", "two");
    fixtures::makeLink("a", dir / "link");
    const FdHandle d(openDir(dir.path()));
    const EntryId a = takeEntryId(d.fd, "a");
    const EntryId link = takeEntryId(d.fd, "link");
    ASSERT_TRUE(a.known);
    EXPECT_TRUE(isSameEntry(d.fd, "a", a));
    EXPECT_FALSE(isSameEntry(d.fd, "link", a)) << "the link itself, not what it names";
    EXPECT_TRUE(isSameEntry(d.fd, "link", link));
    ASSERT_EQ(rename((dir / "b").c_str(), (dir / "a").c_str()), 0);
    EXPECT_FALSE(isSameEntry(d.fd, "a", a)) << "another file under the name";
    ASSERT_EQ(unlink((dir / "a").c_str()), 0);
    EXPECT_FALSE(isSameEntry(d.fd, "a", a));
    EXPECT_FALSE(isSameEntry(d.fd, "a", EntryId{}));
    EXPECT_FALSE(takeEntryId(d.fd, "a").known);
}

TEST(EntryOperations, RenameNeverReplacesAndRefusesWhatIsNoName) {
    const fixtures::TempDir dir;
    fixtures::makeFile(dir / "a", "one");
    fixtures::makeFile(dir / "b", "two");
    const FdHandle d(openDir(dir.path()));
    int error = 0;
    const EntryId a = takeEntryId(d.fd, "a");
    EXPECT_EQ(renameEntry(d.fd, "a", "b", a, &error), EntryOutcome::exists);
    for (const char *bad : {"", ".", "..", "x/y"})
        EXPECT_EQ(renameEntry(d.fd, "a", bad, a, &error), EntryOutcome::notName) << bad;
    EXPECT_EQ(fixtures::readBytes(dir / "b"), "two");
    EXPECT_EQ(renameEntry(d.fd, "a", "c", takeEntryId(d.fd, "b"), &error), EntryOutcome::changed);
    EXPECT_EQ(renameEntry(d.fd, "a", "c", a, &error), EntryOutcome::done);
    EXPECT_EQ(fixtures::readBytes(dir / "c"), "one");
}

// A private home for the home trash, on the test directory's file system.
class HomeTrash : public ::testing::Test {
  protected:
    void SetUp() override {
        fixtures::makeDir(dir / "home");
        fixtures::makeDir(dir / "here");
        setenv("HOME", (dir / "home").c_str(), 1);
        unsetenv("XDG_DATA_HOME");
    }
    void TearDown() override {
        if (hadHome)
            setenv("HOME", savedHome.c_str(), 1);
        else
            unsetenv("HOME");
        if (hadData)
            setenv("XDG_DATA_HOME", savedData.c_str(), 1);
    }
    const char *home = std::getenv("HOME");
    bool hadHome = home != nullptr;
    std::string savedHome = hadHome ? home : "";
    const char *data = std::getenv("XDG_DATA_HOME");
    bool hadData = data != nullptr;
    std::string savedData = hadData ? data : "";
    fixtures::TempDir dir;
};

// A move the system refuses (a directory into the trash below itself)
// leaves no info file behind.
TEST_F(HomeTrash, AFailedMoveTakesItsInfoFileAway) {
    const FdHandle home(openDir(dir / "home"));
    TrashSpot spot;
    ASSERT_EQ(findTrash(home.fd, spot), TrashPlace::found);
    EXPECT_TRUE(spot.isHome);
    TrashedEntry moved;
    int error = 0;
    EXPECT_EQ(trashEntry(home.fd, (dir / "home").c_str(), ".local", takeEntryId(home.fd, ".local"),
                         spot, &moved, &error),
              TrashOutcome::failed);
    EXPECT_EQ(error, EINVAL);
    EXPECT_EQ(fixtures::listNames(dir / "home/.local/share/Trash/info"),
              std::vector<std::string>{});
    EXPECT_FALSE(moved.held);
}

TEST_F(HomeTrash, XdgDataHomeNamesTheTrashWhenAbsolute) {
    fixtures::makeFile(dir / "here/f", "f");
    setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
    const FdHandle here(openDir(dir / "here"));
    TrashSpot spot;
    ASSERT_EQ(findTrash(here.fd, spot), TrashPlace::found);
    TrashedEntry moved;
    int error = 0;
    ASSERT_EQ(trashEntry(here.fd, (dir / "here").c_str(), "f", takeEntryId(here.fd, "f"), spot,
                         &moved, &error),
              TrashOutcome::trashed);
    EXPECT_EQ(fixtures::readBytes(dir / "data/Trash/files/f"), "f");
    ASSERT_EQ(restoreTrashed(moved, &error), EntryOutcome::done);
    EXPECT_EQ(fixtures::readBytes(dir / "here/f"), "f");
    EXPECT_EQ(fixtures::listNames(dir / "data/Trash/info"), std::vector<std::string>{});
    setenv("XDG_DATA_HOME", "relative/data", 1); // not absolute: the default instead
    TrashSpot fallback;
    ASSERT_EQ(findTrash(here.fd, fallback), TrashPlace::found);
    struct stat st {};
    EXPECT_EQ(stat((dir / "home/.local/share/Trash/files").c_str(), &st), 0);
}

} // namespace
