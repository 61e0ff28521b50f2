// Unit tests of the path tests and edits, the bounded joins and the paged
// listing, on private directory trees.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "files/dirlisting.h"
#include "files/paths.h"
#include "fixtures.h"

namespace {

using fixtures::TempDir;

// A path buffer as the browser has one, holding text.
struct PathBuf {
    char bytes[pathCapacity];
    explicit PathBuf(const std::string &text) {
        std::memset(bytes, 'x', sizeof bytes); // so a missing terminator shows
        std::memcpy(bytes, text.c_str(), text.size() + 1);
    }
    std::string str() const { return bytes; }
};

std::string removedDir(const std::string &path) {
    PathBuf buf(path);
    removeDirFromPath(buf.bytes);
    return buf.str();
}

std::string slashed(const std::string &path) {
    PathBuf buf(path);
    EXPECT_TRUE(addSlash(buf.bytes, pathCapacity));
    return buf.str();
}

// The page that addFiles leaves, up to the first empty slot, checking
// that every later slot is empty as well.
std::vector<std::string> pageOf(const NameArray &list) {
    std::vector<std::string> page;
    size_t i = 0;
    while (i < list.size() && !list[i].empty())
        page.push_back(list[i++]);
    for (; i < list.size(); ++i)
        EXPECT_TRUE(list[i].empty()) << "slot " << i << " after the page holds " << list[i];
    return page;
}

// The directory as the browser keeps it: in the stream's order, every name.
DirListing listingOf(const std::string &dir) {
    return readListing(dir.c_str(), ListOrder::directory, true);
}

int countOf(const std::string &dir) {
    return findFileCount(listingOf(dir));
}

std::vector<std::string> loadPage(const std::string &dir, int skip, int limit) {
    NameArray list = newNameArray();
    addFiles(listingOf(dir), list, skip, limit);
    return pageOf(list);
}

// The skip, at least from, whose page shows name on row or above, as a
// new size finds it; -1 when it is not listed from there on.
int offsetShowing(const std::string &dir, const std::string &name, int from, int row) {
    const DirListing l = listingOf(dir);
    const int at = indexOfName(l, name, indexAtSkip(l, from));
    return at < 0 ? -1 : skipShowingIndex(l, at, from, row);
}

// The page as the stream gives it: names among the raw entries after the
// first skip ones, at most limit of them.
std::vector<std::string> expectedPage(const std::vector<std::string> &raw, int skip, int limit) {
    std::vector<std::string> page;
    for (size_t i = static_cast<size_t>(std::max(skip, 0)); i < raw.size(); ++i) {
        if (static_cast<int>(page.size()) >= limit)
            break;
        if (raw[i] != "." && raw[i] != "..")
            page.push_back(raw[i]);
    }
    return page;
}

class PathTests : public ::testing::Test {
  protected:
    void SetUp() override { fixtures::makeHardCases(dir.path()); }
    std::string at(const std::string &name) const { return dir / name; }
    TempDir dir{0755};
};

TEST_F(PathTests, FileExistsAndIsFileByKindOfPath) {
    struct Case {
        std::string path;
        bool exists;
        bool file;
    };
    const Case cases[] = {
        {"/", true, false},
        {dir.path(), true, false},
        {dir.path() + "/", true, false},
        {at(fixtures::plainFile), true, true},
        {at(fixtures::plainFile) + "/", false, true}, // a file is no directory
        {at("no-such-name"), false, true},
        {at("no-such-dir/"), false, true},
        {at(fixtures::subDir), true, false},
        {at(fixtures::linkToFile), true, true},
        {at(fixtures::linkToDir), true, false},
        {at(fixtures::linkToDir) + "/", true, false},
        {at(fixtures::linkToNothing), false, true},
        {at(fixtures::fifoName), true, false},
        {at(fixtures::utf8Name), true, true},
        {at(fixtures::emptyDir) + "/", true, false},
        {"/dev/null", true, false}, // a character device
    };
    for (const Case &c : cases) {
        EXPECT_EQ(fileExists(c.path.c_str()), c.exists) << c.path;
        EXPECT_EQ(isFile(c.path.c_str()), c.file) << c.path;
    }
}

TEST_F(PathTests, UnsearchableDirectoryHidesWhatIsInIt) {
    const std::string inside = at(fixtures::lockedDir) + "/inside.txt";
    const std::string lockedDir = at(fixtures::lockedDir) + "/";
    const std::string lockedFile = at(fixtures::lockedFile);
    EXPECT_TRUE(fixtures::runAsOtherUser([&] {
        return !fileExists(inside.c_str()) && isFile(inside.c_str()) &&
               fileExists(lockedDir.c_str()) && !isFile(lockedDir.c_str()) &&
               fileExists(lockedFile.c_str()) && isFile(lockedFile.c_str());
    }));
}

TEST(AddSlash, AppendsOneSlashOnlyWhereNoneEnds) {
    const std::pair<std::string, std::string> cases[] = {
        {"/usr", "/usr/"}, {"/usr/", "/usr/"}, {"/usr//", "/usr//"}, {"/", "/"},
        {"", ""},          {"//", "//"},       {"/a/b", "/a/b/"},    {"a", "a/"},
    };
    for (const auto &[before, after] : cases)
        EXPECT_EQ(slashed(before), after) << before;
}

TEST(AddSlash, KeepsTheStringTerminated) {
    char buf[8];
    std::memset(buf, 'x', sizeof buf);
    std::memcpy(buf, "/ab", 4);
    EXPECT_TRUE(addSlash(buf, 5));
    EXPECT_EQ(std::string(buf, 5), std::string("/ab/\0", 5));
    // No room for the terminator after a "/": refused, the path unchanged.
    std::memcpy(buf, "/abcd", 6);
    EXPECT_FALSE(addSlash(buf, 6));
    EXPECT_STREQ(buf, "/abcd");
}

// The table of what going up one level gives, on a real tree.
TEST(RemoveDirFromPath, GoesUpOneLevelByWhatThePathNames) {
    TempDir root;
    const std::string t = root.path();
    fixtures::makeDir(t + "/srv");
    fixtures::makeDir(t + "/srv/data");
    fixtures::makeDir(t + "/srv/data/logs");
    fixtures::makeFile(t + "/srv/data/report.txt");
    fixtures::makeFile(t + "/report.txt");
    fixtures::makeDir(t + "/srv/dir");
    fixtures::makeLink("data", t + "/srv/link");
    const std::pair<std::string, std::string> cases[] = {
        {t + "/srv/data/logs/", t + "/srv/data/"},      // a directory
        {t + "/srv/data/report.txt", t + "/srv/data/"}, // a regular file
        {t + "/srv/data/new.txt", t + "/srv/data/"},    // nothing there
        {t + "/srv/", t + "/"},                         // a directory
        {t + "/report.txt", t + "/"},                   // a file
        {"/", "/"},                                     // the root stays
        {t + "/srv/data", t + "/"},                     // a directory without its slash
        {t + "/srv/gone/", t + "/srv/gone/"},           // a directory removed
        {t + "/srv/link/", t + "/srv/"},                // a link to a directory
        {"/no-such-file.txt", "/"},                     // a file in the root
    };
    for (const auto &[before, after] : cases)
        EXPECT_EQ(removedDir(before), after) << before;
}

// What the cut back to an existing directory gives, on a real tree.
TEST(CutToExistingDirectory, StopsAtTheNearestDirectoryThatExists) {
    TempDir root;
    const std::string t = root.path();
    fixtures::makeDir(t + "/srv");
    fixtures::makeDir(t + "/srv/data");
    fixtures::makeFile(t + "/srv/file.txt");
    struct Case {
        std::string before, after;
        bool cut;
    };
    const Case cases[] = {
        {t + "/srv/data/", t + "/srv/data/", false},  // reachable: unchanged
        {t + "/srv/gone/deeper/", t + "/srv/", true}, // two levels gone
        {t + "/srv/file.txt/x/", t + "/srv/", true},  // under a regular file
        {t + "/srv/gone", t + "/srv/gone", false},    // no final "/": not a directory path
        {"/no-such-dir-for-dirpad/a/", "/", true},    // nothing left but the root
        {"", "", false},                              // empty
    };
    for (const Case &c : cases) {
        PathBuf buf(c.before);
        EXPECT_EQ(cutToExistingDirectory(buf.bytes), c.cut) << c.before;
        EXPECT_EQ(buf.str(), c.after) << c.before;
    }
}

// A file's path cut back to its directory; a path with no "/" leaves the
// root, never a write before the buffer.
TEST(CutToFileDirectory, KeepsTheDirectoryAndItsSlash) {
    const struct {
        std::string before, after;
    } cases[] = {
        {"/srv/data/file.txt", "/srv/data/"},
        {"/file.txt", "/"},
        {"/srv/data/", "/srv/data/"},
        {"file.txt", "/"},
        {"", "/"},
    };
    for (const auto &c : cases) {
        PathBuf buf(c.before);
        cutToFileDirectory(buf.bytes);
        EXPECT_EQ(buf.str(), c.after) << c.before;
    }
}

TEST(RemoveDirFromPath, ClimbsToTheRootAndStays) {
    TempDir root;
    const std::string deep = root.path() + "/a/b/";
    fixtures::makeDir(root / "a");
    fixtures::makeDir(root / "a/b");
    PathBuf buf(deep);
    const int levels = static_cast<int>(std::count(deep.begin(), deep.end(), '/')) - 1;
    for (int i = 0; i < levels; ++i) {
        const std::string before = buf.str();
        removeDirFromPath(buf.bytes);
        EXPECT_EQ(buf.str(), before.substr(0, before.find_last_of('/', before.size() - 2) + 1));
    }
    EXPECT_EQ(buf.str(), "/");
    removeDirFromPath(buf.bytes);
    EXPECT_EQ(buf.str(), "/");
}

TEST(Listing, CountsEveryNameButDotAndDotDot) {
    TempDir dir;
    EXPECT_EQ(countOf(dir.path()), 0);
    EXPECT_TRUE(loadPage(dir.path(), 0, 22).empty());
    fixtures::makeFile(dir / ".hidden");
    fixtures::makeFile(dir / "...");
    fixtures::makeFile(dir / "..x");
    fixtures::makeDir(dir / "sub");
    EXPECT_EQ(countOf(dir.path()), 4);
    std::vector<std::string> page = loadPage(dir.path(), 0, 22);
    std::sort(page.begin(), page.end());
    EXPECT_EQ(page, (std::vector<std::string>{"...", "..x", ".hidden", "sub"}));
}

TEST(Listing, HardCasesAreAllListed) {
    TempDir dir;
    fixtures::makeHardCases(dir.path());
    const std::vector<std::string> names = fixtures::listNames(dir.path());
    EXPECT_EQ(countOf(dir.path()), static_cast<int>(names.size()));
    EXPECT_EQ(loadPage(dir.path(), 0, 100), names);
}

TEST(Listing, WhatCannotBeOpenedAsADirectoryListsEmpty) {
    TempDir dir;
    fixtures::makeHardCases(dir.path());
    for (const char *name : {fixtures::plainFile, fixtures::fifoName, "missing", "plain.txt/"}) {
        const std::string path = dir / name;
        EXPECT_EQ(countOf(path), 0) << name;
        EXPECT_TRUE(loadPage(path, 0, 22).empty()) << name;
    }
    EXPECT_EQ(countOf("/dev/null"), 0);
    const std::string locked = dir / fixtures::lockedDir;
    EXPECT_TRUE(fixtures::runAsOtherUser([&] {
        NameArray list = newNameArray();
        const DirListing l = listingOf(locked);
        addFiles(l, list, 0, 22);
        return findFileCount(l) == 0 && list[0].empty();
    }));
}

// The skip counts raw stream entries, "." and ".." among them, wherever the
// stream puts them; expectations come from the stream itself.
TEST(Listing, SkipCountsRawEntriesInStreamOrder) {
    TempDir dir;
    fixtures::makeEntries(dir.path(), 6);
    const std::vector<std::string> raw = fixtures::rawEntries(dir.path());
    ASSERT_EQ(raw.size(), 8u);
    for (int skip = -1; skip <= static_cast<int>(raw.size()) + 2; ++skip) {
        for (int limit : {-1, 0, 1, 3, 22}) {
            EXPECT_EQ(loadPage(dir.path(), skip, limit), expectedPage(raw, skip, limit))
                << "skip " << skip << " limit " << limit;
        }
    }
}

// Index of name on the page that skips skip raw entries, -1 when absent.
int rowOn(const std::string &dir, int skip, const std::string &name) {
    const std::vector<std::string> page = loadPage(dir, skip, 1000);
    const auto at = std::find(page.begin(), page.end(), name);
    return at == page.end() ? -1 : static_cast<int>(at - page.begin());
}

// The offset that keeps a name on a row is the least that brings it there,
// wherever "." and ".." lie in the stream, and never less than asked.
TEST(Listing, TheOffsetShowingANameIsTheLeastThatBringsItToTheRow) {
    TempDir dir;
    fixtures::makeEntries(dir.path(), 300);
    const std::vector<std::string> raw = fixtures::rawEntries(dir.path());
    for (const size_t at : {0ul, 1ul, 5ul, 150ul, raw.size() - 1}) {
        const std::string &name = raw[at];
        if (name == "." || name == "..")
            continue;
        for (const int from : {0, 3, 149}) {
            for (const int row : {0, 4, 15}) {
                SCOPED_TRACE(name + " from " + std::to_string(from) + " to row " +
                             std::to_string(row));
                const int offset = offsetShowing(dir.path(), name, from, row);
                if (static_cast<int>(at) < from) {
                    EXPECT_EQ(offset, -1);
                    continue;
                }
                ASSERT_GE(offset, from);
                const int shown = rowOn(dir.path(), offset, name);
                EXPECT_GE(shown, 0);
                EXPECT_LE(shown, row);
                if (offset > from) {
                    EXPECT_EQ(shown, row);
                    EXPECT_EQ(rowOn(dir.path(), offset - 1, name), row + 1);
                }
            }
        }
    }
    EXPECT_EQ(offsetShowing(dir.path(), "absent", 0, 4), -1);
    EXPECT_EQ(offsetShowing(dir / "absent", raw[2], 0, 4), -1);
}

// End's one read: the skip it gives loads, through addFiles, exactly the
// page it hands back, the directory's last entries, whatever their number.
TEST(Listing, TheLastPageIsTheOneItsSkipLoads) {
    for (const int entries : {0, 3, 17, 40}) {
        TempDir dir;
        fixtures::makeEntries(dir.path(), entries);
        for (const int rows : {1, 5, 17, 30}) {
            SCOPED_TRACE(std::to_string(entries) + " entries, " + std::to_string(rows) + " rows");
            const DirListing l = listingOf(dir.path());
            const int count = findFileCount(l);
            EXPECT_EQ(count, entries);
            const int skip = count <= rows ? 0 : rawPlaceOf(l, count - rows);
            const std::vector<std::string> names = fixtures::listNames(dir.path());
            const size_t kept = std::min<size_t>(names.size(), static_cast<size_t>(rows));
            const std::vector<std::string> page(names.end() - static_cast<long>(kept), names.end());
            EXPECT_EQ(loadPage(dir.path(), skip, rows), page);
        }
    }
}

TEST(Listing, LimitCutsTheLongPage) {
    TempDir dir;
    fixtures::makeEntries(dir.path(), 30);
    EXPECT_EQ(countOf(dir.path()), 30);
    const std::vector<std::string> names = fixtures::listNames(dir.path());
    const std::vector<std::string> page = loadPage(dir.path(), 0, 22);
    EXPECT_EQ(page, std::vector<std::string>(names.begin(), names.begin() + 22));
}

TEST(Listing, ArrayGrowsWhenAPageUsesItsLastSlot) {
    TempDir dir;
    fixtures::makeEntries(dir.path(), 150);
    const DirListing listing = listingOf(dir.path());
    NameArray list = newNameArray();
    ASSERT_EQ(list.size(), 100u);
    addFiles(listing, list, 0, 99); // 99 names: the last slot stays free
    EXPECT_EQ(list.size(), 100u);
    addFiles(listing, list, 0, 100);
    EXPECT_EQ(list.size(), 200u);
    const std::vector<std::string> names = fixtures::listNames(dir.path());
    EXPECT_EQ(pageOf(list), std::vector<std::string>(names.begin(), names.begin() + 100));
    // The next call empties all 200 slots before it stores its page.
    addFiles(listing, list, 0, 5);
    EXPECT_EQ(list.size(), 200u);
    EXPECT_EQ(pageOf(list), std::vector<std::string>(names.begin(), names.begin() + 5));
    EXPECT_EQ(newNameArray().size(), 200u); // the slot count never goes down
}

TEST(JoinPath, FitsUpToTheLastByteAndRefusesOneMore) {
    char out[8];
    EXPECT_TRUE(joinPath(out, sizeof out, "/abc/", "de"));
    EXPECT_STREQ(out, "/abc/de");
    std::memcpy(out, "keepme", 7);
    EXPECT_FALSE(joinPath(out, sizeof out, "/abc/", "def"));
    EXPECT_STREQ(out, "keepme"); // a refused join changes nothing
    EXPECT_FALSE(joinPath(out, 0, "", ""));
    EXPECT_TRUE(joinPath(out, 1, "", ""));
    EXPECT_STREQ(out, "");
}

TEST(JoinPath, AtTheFullPathCapacity) {
    static char out[pathCapacity];
    const std::string head = "/" + std::string(4000, 'h') + "/";
    const std::string fits(static_cast<size_t>(pathCapacity - 1) - head.size(), 't');
    EXPECT_TRUE(joinPath(out, pathCapacity, head.c_str(), fits.c_str()));
    EXPECT_EQ(std::strlen(out), static_cast<size_t>(pathCapacity - 1));
    EXPECT_FALSE(joinPath(out, pathCapacity, head.c_str(), (fits + "t").c_str()));
}

TEST(JoinPath, MayJoinOntoItself) {
    char out[32] = "/home/u/";
    EXPECT_TRUE(joinPath(out, sizeof out, out, "docs"));
    EXPECT_STREQ(out, "/home/u/docs");
}

TEST(ResolveDots, ResolvesDotSegmentsLexically) {
    const std::pair<std::string, std::string> cases[] = {
        {"/home/u/..", "/home/"},
        {"/home/u/../", "/home/"},
        {"/home/u/.", "/home/u/"},
        {"/home/u/./docs", "/home/u/docs"},
        {"/a/b/../c", "/a/c"},
        {"/a/b/../../..", "/"},
        {"/..", "/"},
        {"/.", "/"},
        {"/", "/"},
        {"//docs/", "//docs/"}, // repeated slashes are kept
        {"/a//b", "/a//b"},
        {"/a/.hidden", "/a/.hidden"},
        {"/a/...", "/a/..."},
        {"/a/..b/", "/a/..b/"},
        {"/a/b.", "/a/b."},
        {"relative/..", "relative/.."}, // only absolute paths are touched
    };
    for (const auto &[before, after] : cases) {
        PathBuf buf(before);
        resolveDots(buf.bytes);
        EXPECT_EQ(buf.str(), after) << before;
    }
}

TEST(FormStartPath, FromArgumentAndWorkingDirectory) {
    struct Case {
        const char *arg;
        const char *cwd;
        const char *expected; // nullptr: refused
    };
    const Case cases[] = {
        {nullptr, "/home/u", "/"},
        {nullptr, nullptr, "/"},
        {"/usr", "/home/u", "/usr"},
        {"/usr/", nullptr, "/usr/"},
        {"docs", "/home/u", "/home/u/docs"},
        {".", "/home/u", "/home/u"},
        {"./docs", "/home/u", "/home/u/docs"},
        {"./", "/home/u", "/home/u/"},
        {"docs", "/", "//docs"},
        {".", "/", "/"},
        {"..", "/home/u", "/home/"},
        {"../..", "/home/u", "/"},
        {".profile", "/home/u", "/home/u/.profile"},
        {"-", "/home/u", "/home/u/-"},
        {"docs", nullptr, nullptr},
        {".", nullptr, nullptr},
        {"docs", "relative", nullptr},
    };
    for (const Case &c : cases) {
        char out[64];
        const bool formed = formStartPath(out, sizeof out, c.arg, c.cwd);
        const std::string label = std::string(c.arg ? c.arg : "(none)") + " in " +
                                  (c.cwd ? c.cwd : "(no working directory)");
        ASSERT_EQ(formed, c.expected != nullptr) << label;
        if (formed) {
            EXPECT_STREQ(out, c.expected) << label;
        }
    }
}

TEST(FormStartPath, AtTheCapacity) {
    static char out[pathCapacity];
    const std::string cwd = "/" + std::string(100, 'c');
    const std::string arg(static_cast<size_t>(pathCapacity - 1) - cwd.size() - 1, 'a');
    EXPECT_TRUE(formStartPath(out, pathCapacity, arg.c_str(), cwd.c_str()));
    EXPECT_EQ(std::strlen(out), static_cast<size_t>(pathCapacity - 1));
    EXPECT_FALSE(formStartPath(out, pathCapacity, (arg + "a").c_str(), cwd.c_str()));
    const std::string absolute = "/" + std::string(pathCapacity - 2, 'a');
    EXPECT_TRUE(formStartPath(out, pathCapacity, absolute.c_str(), nullptr));
    EXPECT_FALSE(formStartPath(out, pathCapacity, (absolute + "a").c_str(), nullptr));
}

} // namespace
