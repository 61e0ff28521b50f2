// Screen tests of the entry keys: Delete and F8 to the trash (the home
// trash, a second file system's top-directory trashes, no trash at all, a
// read-only one), Shift-Delete and D for ever, u putting back, F2 and r
// renaming, F7 and + making a directory: the question or the prompt, the
// notice, the listing after, and the files the act left.

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "browser.h"
#include "fixtures.h"
#include "harness.h"

namespace {

using e2e::Launch;
using e2e::Terminal;
using fixtures::makeDir;
using fixtures::makeFile;
using fixtures::makeLink;
using fixtures::readBytes;
using fixtures::TempDir;

// Counted from zero: the last row of the 24 that start() gives by default. A test that sets
// another size has to name its own row, as the one that grows to 30 rows reads row 29.
constexpr int noticeRow = 23;

// lstat does not follow a link, so a dangling link still counts as there and a check for absence
// also catches a link left behind. Any failure of lstat reads as absence.
bool exists(const std::string &path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

bool isLink(const std::string &path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// A link to a directory is not a directory here, since lstat reports the link itself. The test on
// the second file system leans on this to tell a planted link from a real directory.
bool isDir(const std::string &path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The system's own name of a directory, as an info file's Path= holds it.
std::string realPath(const std::string &path) {
    // With a null buffer realpath allocates the result, which is freed below; free accepts the
    // null of a failure. A path that cannot be resolved comes back as it was given.
    char *real = realpath(path.c_str(), nullptr);
    std::string text = real != nullptr ? real : path;
    free(real);
    return text;
}

// The info file's text, its DeletionDate checked as this minute's local
// time (or the one before, across a minute's end) and left out.
std::string infoWithoutDate(const std::string &path) {
    const std::string text = readBytes(path);
    // The group stops at the minute: the seconds must be two digits but their value is not
    // compared.
    static const std::regex date("DeletionDate=(\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d):\\d\\d\n$");
    std::smatch m;
    // Text without a well-formed date goes back unchanged, so the caller's comparison with the
    // <now> form fails and prints what the file really held.
    if (!std::regex_search(text, m, date))
        return text;
    char now[32];
    char before[32];
    const time_t t = std::time(nullptr);
    // A file written at 12:03:59 and checked at 12:04:00 carries 12:03, which equals the text made
    // from this earlier time.
    const time_t b = t - 60;
    struct tm tmNow {};
    struct tm tmBefore {};
    std::strftime(now, sizeof now, "%Y-%m-%dT%H:%M", localtime_r(&t, &tmNow));
    std::strftime(before, sizeof before, "%Y-%m-%dT%H:%M", localtime_r(&b, &tmBefore));
    if (m[1] != now && m[1] != before)
        return text;
    // What stands before the date is kept byte for byte, so the header, the Path= line and their
    // order are still compared by the caller.
    return text.substr(0, static_cast<size_t>(m.position(0))) + "DeletionDate=<now>\n";
}

// A case's directory root/here holding its entries, a private home for
// the home trash, and the browser started in here.
class EntryKeys : public ::testing::Test {
  protected:
    // gtest calls this after the members are built, so the umask set by savedMask already holds
    // when the two directories are made.
    void SetUp() override {
        makeDir(home);
        makeDir(here);
    }
    // The terminal goes first, while the directories under root still stand, since root is
    // destroyed only with the fixture, after this.
    void TearDown() override {
        term.reset();
        umask(savedMask);
    }
    // Replaces the Terminal of an earlier call, so a reference returned before is dead afterwards;
    // the loops over cases take a new one each round. HOME is the private directory, which is why
    // the tests look for the home trash under homeTrash.
    Terminal &start(const std::string &dir, int rows = 24, int cols = 80) {
        Launch l;
        l.args = {dir};
        l.rows = rows;
        l.cols = cols;
        l.env = {{"HOME", home}, {"XDG_DATA_HOME", ""}};
        term = std::make_unique<Terminal>(l);
        term->settle();
        return *term;
    }
    Terminal &startHere() { return start(here); }
    // A failed ASSERT leaves only the function it stands in. Callers therefore wrap on() in
    // ASSERT_NO_FATAL_FAILURE too, or the test would go on to press keys on the wrong entry.
    void on(const std::string &name) { ASSERT_NO_FATAL_FAILURE(browser::highlight(*term, name)); }
    std::string notice() const { return term->row(noticeRow); }
    std::string highlighted() const {
        const std::vector<std::string> names = browser::shownNames(*term);
        const int at = browser::highlightedIndex(*term);
        // With no highlight, or an index past the names shown, the result is an empty string
        // instead of a read out of range, and the comparison with a real name fails.
        return at >= 0 && static_cast<size_t>(at) < names.size() ? names[static_cast<size_t>(at)]
                                                                 : "";
    }

    // Members are initialised in the order they are declared, and the paths below are built from
    // root, so it has to stay ahead of them.
    TempDir root{0755};
    std::string home = root / "home";
    std::string here = root / "here";
    std::string homeTrash = root / "home/.local/share/Trash";
    // The call sets the mask to 022 and hands back the one before, which TearDown restores. The
    // started browser inherits it, so modes can be foretold: 0777 asked for gives 0755.
    mode_t savedMask = umask(022);
    std::unique_ptr<Terminal> term;
};

// The macro adds n to an enumerator and so yields an int, which C++ does not turn back into
// VTermKey without the cast.
VTermKey functionKey(int n) {
    return static_cast<VTermKey>(VTERM_KEY_FUNCTION(n));
}

// Takes a copy, so the caller's names keep their order. The lists compared with the result must be
// written in byte order, as "keep" before "subdir".
std::vector<std::string> sorted(std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    return names;
}

// The prompt's title at 80x24: screen row 5 from column 16.
std::string promptTitle(const Terminal &t) {
    std::string text;
    // Reads 24 cells, columns 16 to 39, enough for the titles expected here; a longer one would be
    // cut.
    for (int c = 16; c < 40; ++c)
        text += t.cell(5, c).text;
    // On a blank stretch find_last_not_of gives npos, and npos + 1 wraps to 0, so the result is
    // empty.
    return text.substr(0, text.find_last_not_of(' ') + 1);
}

// The path as Path= holds it, for a path of letters, digits, "/", "-", "_" and ".".
std::string plainPath(const std::string &path) {
    // A temporary directory whose name would need encoding is reported here, with the path,
    // instead of only as a puzzling mismatch in the info file. The path is returned either way.
    EXPECT_EQ(path.find_first_not_of(
                  "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789/-_."),
              std::string::npos)
        << path;
    return path;
}

// One round of the home trash test. make runs in a new directory that already has "keep"; holds
// runs after the move, with the trash's files/ and the directory, and says whether the contents
// are where they belong.
struct TrashCase {
    const char *what;
    std::function<void(const std::string &here)> make; // the entries beside "keep"
    std::string name;                                  // the entry trashed
    std::string encoded;                               // its name as Path= holds it
    std::string trashName;                             // its name in the trash
    std::vector<std::string> after;                    // the listing after, sorted
    std::function<bool(const std::string &files, const std::string &here)> holds;
};

const TrashCase trashCases[] = {
    {"a file",
     [](const std::string &h) { makeFile(h + "/notes.txt", "text\n"); },
     "notes.txt",
     "notes.txt",
     "notes.txt",
     {"keep"},
     [](const std::string &f, const std::string &) {
         return readBytes(f + "/notes.txt") == "text\n";
     }},
    {"a link to a directory: the link goes, the directory stays",
     [](const std::string &h) {
         makeDir(h + "/subdir");
         makeFile(h + "/subdir/in.txt", "in\n");
         makeLink("subdir", h + "/link");
     },
     "link",
     "link",
     "link",
     {"keep", "subdir"},
     [](const std::string &f, const std::string &h) {
         // Both halves count: the first shows that the link itself was moved, the second that its
         // target was not touched. The link is relative and so dangles inside files/, which lstat
         // does not mind.
         return isLink(f + "/link") && readBytes(h + "/subdir/in.txt") == "in\n";
     }},
    {"an empty directory",
     [](const std::string &h) { makeDir(h + "/empty"); },
     "empty",
     "empty",
     "empty",
     {"keep"},
     [](const std::string &f, const std::string &) { return isDir(f + "/empty"); }},
    {"a full directory, whole",
     [](const std::string &h) {
         makeDir(h + "/full");
         makeDir(h + "/full/deeper");
         // The file lies two levels down, so finding it in the trash shows that the tree came
         // along with its top directory.
         makeFile(h + "/full/deeper/inner.txt", "inner\n");
     },
     "full",
     "full",
     "full",
     {"keep"},
     [](const std::string &f, const std::string &) {
         return readBytes(f + "/full/deeper/inner.txt") == "inner\n";
     }},
    {"a name to percent-encode",
     [](const std::string &h) { makeFile(h + "/a b%\xc3\xa7.txt", "odd\n"); },
     "a b%\xc3\xa7.txt",
     "a%20b%25%C3%A7.txt",
     "a b%\xc3\xa7.txt",
     {"keep"},
     [](const std::string &f, const std::string &) {
         // Under files/ the name keeps its plain bytes; only Path= is encoded. The space becomes
         // %20, the percent sign %25, and the two bytes of the last letter one triple each,
         // %C3%A7.
         return readBytes(f + "/a b%\xc3\xa7.txt") == "odd\n";
     }},
};

TEST_F(EntryKeys, DeleteMovesTheEntryAsItIsIntoTheHomeTrash) {
    for (const TrashCase &c : trashCases) {
        SCOPED_TRACE(c.what);
        fixtures::removeTree(here);
        // With .local gone the browser has to make the trash itself in each round, so the mode
        // checked at the end is one it chose, not one left by an earlier case.
        fixtures::removeTree(root / "home/.local");
        makeDir(here);
        makeFile(here + "/keep", "keep\n");
        c.make(here);
        Terminal &t = startHere();
        ASSERT_NO_FATAL_FAILURE(on(c.name));
        const int rowBefore = browser::highlightedIndex(t);
        t.press(VTERM_KEY_DEL);
        ASSERT_EQ(notice(), "Trash " + c.name + "? (y/n)") << t.dump();
        t.type("y");
        EXPECT_EQ(notice(), c.name + " moved to the trash (u puts it back)") << t.dump();
        EXPECT_EQ(sorted(browser::shownNames(t)), c.after) << t.dump();
        // The highlight keeps its row unless that row is gone, and then takes the last. From index
        // 1 of two entries, with one left, min(1, 0) gives 0.
        EXPECT_EQ(browser::highlightedIndex(t),
                  std::min(rowBefore, static_cast<int>(c.after.size()) - 1))
            << t.dump();
        EXPECT_FALSE(exists(here + "/" + c.name));
        EXPECT_TRUE(c.holds(homeTrash + "/files", here));
        // In the home trash Path= is absolute. The directory goes through realPath because the
        // temporary path may itself lead through a link, which the info file would show resolved.
        EXPECT_EQ(infoWithoutDate(homeTrash + "/info/" + c.trashName + ".trashinfo"),
                  "[Trash Info]\nPath=" + plainPath(realPath(here)) + "/" + c.encoded +
                      "\nDeletionDate=<now>\n");
        struct stat st {};
        ASSERT_EQ(stat(homeTrash.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
    }
}

// A name taken in the trash: the next free of NAME.2, NAME.3, in both
// files/ and info/; the one there before is left as it was. F8 as Delete.
TEST_F(EntryKeys, ACollisionInTheTrashTakesTheNextFreeNumber) {
    // Outermost first, so each directory finds its parent there.
    for (const char *dir : {"/.local", "/.local/share", "/.local/share/Trash"})
        makeDir(home + dir, 0700);
    makeDir(homeTrash + "/files", 0700);
    makeDir(homeTrash + "/info", 0700);
    makeFile(homeTrash + "/info/notes.txt.trashinfo", "earlier\n");
    makeFile(homeTrash + "/files/notes.txt", "earlier file\n");
    // The number 2 is taken under files/ but has no info file, so a look at info/ alone would find
    // it free. The first name free in both is notes.txt.3.
    makeFile(homeTrash + "/files/notes.txt.2", "orphan without info\n");
    makeFile(here + "/notes.txt", "now\n");
    Terminal &t = startHere();
    t.press(functionKey(8));
    ASSERT_EQ(notice(), "Trash notes.txt? (y/n)") << t.dump();
    t.type("y");
    // The notice gives the entry's own name, not the numbered one it has in the trash.
    EXPECT_EQ(notice(), "notes.txt moved to the trash (u puts it back)") << t.dump();
    EXPECT_EQ(readBytes(homeTrash + "/files/notes.txt.3"), "now\n");
    EXPECT_EQ(readBytes(homeTrash + "/files/notes.txt"), "earlier file\n");
    EXPECT_EQ(readBytes(homeTrash + "/files/notes.txt.2"), "orphan without info\n");
    EXPECT_EQ(readBytes(homeTrash + "/info/notes.txt.trashinfo"), "earlier\n");
    EXPECT_FALSE(exists(homeTrash + "/info/notes.txt.2.trashinfo"))
        << "the info of a name taken under files/ is taken away again";
    EXPECT_EQ(infoWithoutDate(homeTrash + "/info/notes.txt.3.trashinfo"),
              "[Trash Info]\nPath=" + plainPath(realPath(here)) +
                  "/notes.txt\nDeletionDate=<now>\n");
}

// Only "y" moves it; every other key, Esc and Ctrl-C among them, answers
// no and is used up; a new size keeps the question.
TEST_F(EntryKeys, OnlyYAnswersTheQuestionAndANewSizeKeepsIt) {
    makeFile(here + "/notes.txt", "text\n");
    Terminal &t = startHere();
    // Each answer is a closure over t, so that typed letters, special keys and Ctrl-C can go
    // through one loop; they run one after another in the same browser.
    const std::vector<std::function<void()>> noes = {
        [&] { t.type("n"); },
        [&] { t.type("Y"); },
        [&] { t.press(VTERM_KEY_ESCAPE); },
        [&] { t.ctrl('c'); },
        [&] { t.press(VTERM_KEY_DOWN); },
    };
    for (size_t i = 0; i < noes.size(); ++i) {
        SCOPED_TRACE(i);
        t.press(VTERM_KEY_DEL);
        ASSERT_EQ(notice(), "Trash notes.txt? (y/n)") << t.dump();
        noes[i]();
        // Waits for the row to become empty instead of reading it once, so an answer that takes a
        // moment to show is not counted as a failure.
        t.waitUntil([&](const Terminal &s) { return s.row(noticeRow).empty(); }, "no question");
        EXPECT_EQ(readBytes(here + "/notes.txt"), "text\n");
        EXPECT_EQ(browser::shownNames(t), std::vector<std::string>{"notes.txt"}) << t.dump();
        // Ctrl-C is among the answers, and at the question it must not end the browser.
        EXPECT_TRUE(t.running());
        EXPECT_FALSE(exists(home + "/.local")) << "no trash made for an answer of no";
    }
    t.press(VTERM_KEY_DEL);
    t.resize(30, 90);
    // At 30 rows the last row is 29, so notice() would look at the wrong one from here on.
    EXPECT_EQ(t.row(29), "Trash notes.txt? (y/n)") << t.dump();
    t.type("y");
    EXPECT_EQ(t.row(29), "notes.txt moved to the trash (u puts it back)") << t.dump();
    EXPECT_FALSE(exists(here + "/notes.txt"));
}

// u puts the latest entry trashed from here back under its name while that
// is free, its info file gone; a name taken meanwhile is left alone.
TEST_F(EntryKeys, UPutsTheLatestTrashedEntryBack) {
    makeFile(here + "/notes.txt", "text\n");
    makeFile(here + "/other", "other\n");
    Terminal &t = startHere();
    t.type("u");
    EXPECT_EQ(notice(), "nothing moved to the trash from here to put back") << t.dump();
    ASSERT_NO_FATAL_FAILURE(on("notes.txt"));
    t.press(VTERM_KEY_DEL);
    t.type("y");
    ASSERT_FALSE(exists(here + "/notes.txt"));
    // The highlight is put on the other entry first, so finding it on notes.txt after u shows that
    // putting back moved it there.
    ASSERT_NO_FATAL_FAILURE(on("other"));
    t.type("u");
    EXPECT_EQ(notice(), "notes.txt put back from the trash") << t.dump();
    EXPECT_EQ(readBytes(here + "/notes.txt"), "text\n");
    EXPECT_EQ(highlighted(), "notes.txt") << t.dump();
    EXPECT_FALSE(exists(homeTrash + "/info/notes.txt.trashinfo"));
    EXPECT_FALSE(exists(homeTrash + "/files/notes.txt"));
    t.type("u");
    EXPECT_EQ(notice(), "nothing moved to the trash from here to put back") << t.dump();

    // No on() is needed: the entry put back is still highlighted, as checked above, so this
    // trashes notes.txt a second time.
    t.press(VTERM_KEY_DEL);
    t.type("y");
    makeFile(here + "/notes.txt", "made meanwhile\n");
    t.type("u");
    EXPECT_EQ(notice(), "notes.txt exists here") << t.dump();
    EXPECT_EQ(readBytes(here + "/notes.txt"), "made meanwhile\n");
    // A refusal leaves both halves in the trash, the file and its info, so the entry is not lost
    // and the pair still fits together.
    EXPECT_EQ(readBytes(homeTrash + "/files/notes.txt"), "text\n");
    EXPECT_TRUE(exists(homeTrash + "/info/notes.txt.trashinfo"));
}

// A second file system, an ext4 image: the trash at its top directory.
struct TopTrashCase {
    const char *what;
    // Sets up the top directory before the browser starts. elsewhere lies outside the mount and
    // serves as the target of the links.
    std::function<void(const std::string &mnt, const std::string &elsewhere)> plant;
    std::string trash; // below mnt, where the entry goes; "" for no trash
};

TEST_F(EntryKeys, OnAnotherFileSystemTheTrashIsAtItsTopDirectory) {
    const std::string mnt = root / "mnt";
    makeDir(mnt);
    const fixtures::ScratchMount mounted(mnt, "ext4", "");
    if (!mounted.isMounted())
        GTEST_SKIP() << "no ext4 image can be made and mounted here (needs root, mkfs.ext4 and "
                        "loop devices)";
    // The directory's name carries the numeric user id, and the browser runs as the same user as
    // the test.
    const std::string uid = std::to_string(geteuid());
    const std::string elsewhere = root / "elsewhere";
    makeDir(elsewhere);
    const TopTrashCase cases[] = {
        {"none yet: .Trash-UID made, mode 0700", [](const std::string &, const std::string &) {},
         ".Trash-" + uid},
        {"a sticky .Trash: its UID directory",
         [](const std::string &m, const std::string &) {
             makeDir(m + "/.Trash", 0777);
             // mkdir takes its mode less the umask, while chmod sets the bits as given, so the
             // sticky bit and the write bits are certain to be there.
             chmod((m + "/.Trash").c_str(), 01777);
         },
         ".Trash/" + uid},
        {".Trash not sticky: passed over",
         [](const std::string &m, const std::string &) {
             makeDir(m + "/.Trash", 0777);
             // Differs from the case before in the sticky bit alone, so that bit is what decides
             // between .Trash/UID and .Trash-UID.
             chmod((m + "/.Trash").c_str(), 0777);
         },
         ".Trash-" + uid},
        {".Trash a link to a sticky directory: passed over",
         [](const std::string &m, const std::string &e) {
             // The target gets the very mode that would do for a real .Trash, so being a link is
             // the one reason left to pass it over.
             chmod(e.c_str(), 01777);
             makeLink(e, m + "/.Trash");
         },
         ".Trash-" + uid},
        {"a .Trash-UID of another user: refused, no trash here",
         [uid](const std::string &m, const std::string &) {
             makeDir(m + "/.Trash-" + uid, 0700);
             // An ASSERT in here ends the lambda, not the test, which goes on already marked as
             // failed.
             ASSERT_EQ(
                 chown((m + "/.Trash-" + uid).c_str(), fixtures::otherUser, fixtures::otherUser),
                 0);
         },
         ""},
        {"a link planted at .Trash-UID: refused, no trash here",
         [uid](const std::string &m, const std::string &e) {
             // Takes back the sticky mode set by the earlier case, as elsewhere is shared by the
             // whole table.
             chmod(e.c_str(), 0755);
             makeLink(e, m + "/.Trash-" + uid);
         },
         ""},
    };
    for (const TopTrashCase &c : cases) {
        SCOPED_TRACE(c.what);
        // The mount is one for the whole table, so what a case planted or the browser made is
        // cleared before the next plant.
        for (const char *name : {"/.Trash", "/sub"})
            fixtures::removeTree(mnt + name);
        fixtures::removeTree(mnt + "/.Trash-" + uid);
        makeDir(mnt + "/sub");
        makeFile(mnt + "/sub/f.txt", "on ext4\n");
        c.plant(mnt, elsewhere);
        Terminal &t = start(mnt + "/sub");
        t.press(VTERM_KEY_DEL);
        // With no trash to be had the question itself changes, and y then deletes. The checks
        // below make sure nothing was written through the planted link or into the other user's
        // directory.
        if (c.trash.empty()) {
            ASSERT_EQ(notice(), "No trash here: delete f.txt for ever? (y/n)") << t.dump();
            t.type("y");
            EXPECT_EQ(notice(), "deleted f.txt") << t.dump();
            EXPECT_FALSE(exists(mnt + "/sub/f.txt"));
            EXPECT_EQ(fixtures::listNames(elsewhere), std::vector<std::string>{});
            // True for the other user's directory; for the planted link isDir is false, and the
            // check of elsewhere covers that case.
            if (isDir(mnt + "/.Trash-" + uid)) {
                EXPECT_EQ(fixtures::listNames(mnt + "/.Trash-" + uid), std::vector<std::string>{});
            }
            continue;
        }
        ASSERT_EQ(notice(), "Trash f.txt? (y/n)") << t.dump();
        t.type("n");
        EXPECT_FALSE(exists(mnt + "/" + c.trash)) << "answered no: nothing made";
        t.press(VTERM_KEY_DEL);
        t.type("y");
        EXPECT_EQ(notice(), "f.txt moved to the trash (u puts it back)") << t.dump();
        EXPECT_EQ(browser::shownNames(t), std::vector<std::string>{}) << t.dump();
        EXPECT_EQ(readBytes(mnt + "/" + c.trash + "/files/f.txt"), "on ext4\n");
        // Here Path= is relative to the top directory: mnt/sub/f.txt is held as sub/f.txt, where
        // the home trash has the full path.
        EXPECT_EQ(infoWithoutDate(mnt + "/" + c.trash + "/info/f.txt.trashinfo"),
                  "[Trash Info]\nPath=sub/f.txt\nDeletionDate=<now>\n");
        struct stat st {};
        // lstat, so a link in the directory's place would show its own mode and fail. The mask
        // 07777 also rules out a sticky or set-id bit.
        ASSERT_EQ(lstat((mnt + "/" + c.trash).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0700u);
        EXPECT_FALSE(exists(homeTrash)) << "not the home trash, on another file system";
    }
}

// A read-only file system: neither trash nor delete for ever is offered.
TEST_F(EntryKeys, OnAReadOnlyFileSystemNothingIsDeleted) {
    // Made before the remount below, after which nothing could be written here.
    makeFile(here + "/f.txt", "kept\n");
    if (geteuid() != 0 || mount(here.c_str(), here.c_str(), nullptr, MS_BIND, nullptr) != 0)
        GTEST_SKIP() << "a read-only bind mount needs root and the right to mount";
    // Unmounts however the test is left, a failed ASSERT included, and is built only once the
    // mount stands. MNT_DETACH is needed because the browser still runs in the directory: TearDown
    // ends it later.
    struct Unmount {
        std::string dir;
        ~Unmount() { umount2(dir.c_str(), MNT_DETACH); }
    } unmount{here};
    // A bind mount takes no notice of MS_RDONLY when it is first made; it becomes read-only
    // through this second call, a remount of the bind.
    ASSERT_EQ(mount(nullptr, here.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr), 0);
    Terminal &t = startHere();
    t.press(VTERM_KEY_DEL);
    EXPECT_EQ(notice(), "cannot delete f.txt: Read-only file system") << t.dump();
    t.type("D");
    EXPECT_EQ(notice(), "cannot delete f.txt: Read-only file system") << t.dump();
    // Had a question been left open behind the refusal, this y would answer it, so the file's
    // survival shows there was none.
    t.type("y");
    EXPECT_EQ(readBytes(here + "/f.txt"), "kept\n");
}

// One round of deleting for ever; notice is the text after y, a refusal's included.
struct ForEverCase {
    const char *what;
    std::function<void(const std::string &here)> make;
    std::string name;
    std::string notice;
    std::vector<std::string> after; // sorted
};

TEST_F(EntryKeys, ShiftDeleteAndDDeleteForEver) {
    const ForEverCase cases[] = {
        {"a file",
         [](const std::string &h) { makeFile(h + "/f.txt", "x"); },
         "f.txt",
         "deleted f.txt",
         {"keep"}},
        {"a link to a directory: the link only",
         [](const std::string &h) {
             makeDir(h + "/subdir");
             makeLink("subdir", h + "/link");
         },
         "link",
         "deleted link",
         {"keep", "subdir"}},
        {"an empty directory",
         [](const std::string &h) { makeDir(h + "/empty"); },
         "empty",
         "deleted empty",
         {"keep"}},
        {"a full directory: refused",
         [](const std::string &h) {
             // The question is asked for a full directory as well; the refusal comes after y, with
             // the system's own words for the error, and the directory stays listed.
             makeDir(h + "/full");
             makeFile(h + "/full/in", "in");
         },
         "full",
         "cannot delete full: Directory not empty",
         {"full", "keep"}},
    };
    bool shifted = false;
    for (const ForEverCase &c : cases) {
        SCOPED_TRACE(c.what);
        fixtures::removeTree(here);
        makeDir(here);
        makeFile(here + "/keep", "keep\n");
        c.make(here);
        Terminal &t = startHere();
        ASSERT_NO_FATAL_FAILURE(on(c.name));
        // Turns over each round, so the two keys share the table: Shift-Delete for the file and
        // the empty directory, D for the link and the full directory.
        shifted = !shifted;
        if (shifted)
            t.press(VTERM_KEY_DEL, VTERM_MOD_SHIFT);
        else
            t.type("D");
        ASSERT_EQ(notice(), "Delete " + c.name + " for ever? (y/n)") << t.dump();
        t.type("y");
        EXPECT_EQ(notice(), c.notice) << t.dump();
        EXPECT_EQ(sorted(browser::shownNames(t)), c.after) << t.dump();
        EXPECT_FALSE(exists(homeTrash)) << "nothing goes to the trash";
    }
}

struct RenameCase {
    const char *what;
    std::string typed;  // the field's text at Enter
    std::string notice; // what the notice row says
    std::vector<std::string> after;
    // Also the name whose file must hold "old\n" at the end, so it tells where the renamed file
    // is, moved or not.
    std::string highlighted;
    std::function<void(const std::string &here)> meanwhile; // between the prompt and Enter
};

TEST_F(EntryKeys, RenameNeverReplacesAName) {
    const RenameCase cases[] = {
        {"a free name",
         "new.txt",
         "renamed old.txt to new.txt",
         {"new.txt", "taken.txt"},
         "new.txt",
         nullptr},
        {"a name taken",
         "taken.txt",
         "taken.txt exists here",
         {"old.txt", "taken.txt"},
         "old.txt",
         nullptr},
        {"a name made between the prompt and Enter",
         "late.txt",
         "late.txt exists here",
         {"late.txt", "old.txt", "taken.txt"},
         "old.txt",
         [](const std::string &h) { makeFile(h + "/late.txt", "late\n"); }},
        {"a/b",
         "a/b",
         "a/b: a name cannot hold \"/\"",
         {"old.txt", "taken.txt"},
         "old.txt",
         nullptr},
        {"..", "..", "\"..\" cannot be a name here", {"old.txt", "taken.txt"}, "old.txt", nullptr},
        {".", ".", "\".\" cannot be a name here", {"old.txt", "taken.txt"}, "old.txt", nullptr},
        {"an empty name", "", "no name given", {"old.txt", "taken.txt"}, "old.txt", nullptr},
    };
    bool useF2 = false;
    for (const RenameCase &c : cases) {
        SCOPED_TRACE(c.what);
        fixtures::removeTree(here);
        makeDir(here);
        makeFile(here + "/old.txt", "old\n");
        makeFile(here + "/taken.txt", "taken\n");
        Terminal &t = startHere();
        ASSERT_NO_FATAL_FAILURE(on("old.txt"));
        // F2 takes the first round and each second one after it, r the rounds between.
        useF2 = !useF2;
        if (useF2)
            t.press(functionKey(2));
        else
            t.type("r");
        ASSERT_EQ(promptTitle(t), "Rename to:") << t.dump();
        // The frame's bar is three bytes in UTF-8 and the blank after it one, so the field starts
        // 4 bytes on. The nine bytes read are the seven of old.txt and two blanks, which shows
        // that nothing follows the name.
        EXPECT_EQ(t.row(7).substr(t.row(7).find("\xe2\x94\x82 ") + 4, 9), "old.txt  ") << t.dump();
        // Seven is the length of old.txt, so the field is empty before the new name is typed. The
        // case of an empty name types nothing and presses Enter on just that.
        browser::pressTimes(t, VTERM_KEY_BACKSPACE, 7);
        t.type(c.typed);
        // The name appears on disk after the browser read its listing, so a check against the
        // listing alone would miss it and late.txt would be overwritten.
        if (c.meanwhile)
            c.meanwhile(here);
        t.press(VTERM_KEY_ENTER);
        EXPECT_EQ(notice(), c.notice) << t.dump();
        // In the late.txt case the new file is listed as well, so the listing is read again even
        // after a refusal.
        EXPECT_EQ(sorted(browser::shownNames(t)), c.after) << t.dump();
        EXPECT_EQ(highlighted(), c.highlighted) << t.dump();
        EXPECT_EQ(readBytes(here + "/taken.txt"), "taken\n");
        EXPECT_EQ(readBytes(here + "/" + c.highlighted), "old\n");
        if (c.meanwhile) {
            EXPECT_EQ(readBytes(here + "/late.txt"), "late\n");
        }
    }
}

// On a file system without the exclusive rename, a hard link and an
// unlink; without links either, a refusal, never a plain rename.
TEST_F(EntryKeys, RenameWithoutTheExclusiveRenameLinksOrRefuses) {
    // flags goes to the FUSE helper and names what the mounted file system is to lack.
    struct Case {
        const char *flags;
        std::string notice;
        std::vector<std::string> after;
    };
    const Case cases[] = {
        {"noreplace", "renamed old.txt to new.txt", {"new.txt"}},
        {"nolink,noreplace",
         "cannot rename old.txt: no rename here that never replaces a file",
         {"old.txt"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.flags);
        const std::string back = root / "back";
        const std::string mnt = root / "mnt";
        fixtures::removeTree(back);
        fixtures::removeTree(mnt);
        makeDir(back);
        makeDir(mnt);
        makeFile(back + "/old.txt", "old\n");
        // Declared inside the loop, so it is undone at the end of each round, before the next one
        // clears and remakes mnt.
        const fixtures::FuseMount mounted(mnt, back, c.flags);
        if (!mounted.isMounted())
            GTEST_SKIP() << mounted.whyNot();
        Terminal &t = start(mnt);
        // old.txt is the sole entry, so it is highlighted without a call of on().
        t.type("r");
        browser::pressTimes(t, VTERM_KEY_BACKSPACE, 7);
        t.type("new.txt");
        t.press(VTERM_KEY_ENTER);
        EXPECT_EQ(notice(), c.notice) << t.dump();
        EXPECT_EQ(browser::shownNames(t), c.after) << t.dump();
        EXPECT_EQ(readBytes(mnt + "/" + c.after[0]), "old\n");
        // The browser runs inside mnt and would keep the mount busy, so it must end before mounted
        // is destroyed at the close of this round.
        term.reset();
    }
}

TEST_F(EntryKeys, MakeDirectoryMakesAndHighlightsIt) {
    makeFile(here + "/a", "");
    makeFile(here + "/b", "");
    Terminal &t = startHere();
    t.type("+");
    ASSERT_EQ(promptTitle(t), "New directory:") << t.dump();
    t.type("made");
    t.press(VTERM_KEY_ENTER);
    EXPECT_EQ(notice(), "made the directory made") << t.dump();
    EXPECT_EQ(sorted(browser::shownNames(t)), (std::vector<std::string>{"a", "b", "made"}));
    EXPECT_EQ(highlighted(), "made") << t.dump();
    struct stat st {};
    ASSERT_EQ(lstat((here + "/made").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0755u) << "0777 less the umask 022";
    struct Case {
        std::string typed;
        std::string notice;
    };
    // The names are tried in one browser, one after another, with the prompt opened anew each
    // time. A directory and a plain file both count as taken, and x/y is refused for its slash.
    for (const Case &c : {Case{"made", "made exists here"}, Case{"a", "a exists here"},
                          Case{"x/y", "x/y: a name cannot hold \"/\""},
                          Case{"..", "\"..\" cannot be a name here"}, Case{"", "no name given"}}) {
        SCOPED_TRACE(c.typed);
        t.press(functionKey(7));
        ASSERT_EQ(promptTitle(t), "New directory:") << t.dump();
        t.type(c.typed);
        t.press(VTERM_KEY_ENTER);
        EXPECT_EQ(notice(), c.notice) << t.dump();
        // The same three names after each refusal show that nothing was made.
        EXPECT_EQ(sorted(browser::shownNames(t)), (std::vector<std::string>{"a", "b", "made"}));
    }
}

// Another file put under the name after the listing was read: refused at
// the key, after the question, and after the rename's prompt; the file
// put there is left as it is.
TEST_F(EntryKeys, AnEntryReplacedSinceTheListingIsLeftAlone) {
    // before brings the browser to the brink and swaps the file; act is the one key that must then
    // be refused.
    struct Case {
        const char *what;
        std::function<void(Terminal &)> before; // keys up to the act
        std::function<void(Terminal &)> act;
    };
    // The new file is written under another name and moved over f.txt, so the name now belongs to
    // a different file. Writing into f.txt would have kept the same inode. Afterwards "other" is
    // gone, and the listing still has one name.
    const auto replace = [this] {
        makeFile(here + "/other", "put in its place\n");
        ASSERT_EQ(rename((here + "/other").c_str(), (here + "/f.txt").c_str()), 0);
    };
    const Case cases[] = {
        {"Delete, replaced before the key", [&](Terminal &) { replace(); },
         [](Terminal &t) { t.press(VTERM_KEY_DEL); }},
        {"Delete, replaced at the question",
         [&](Terminal &t) {
             t.press(VTERM_KEY_DEL);
             replace();
         },
         [](Terminal &t) { t.type("y"); }},
        {"D, replaced at the question",
         [&](Terminal &t) {
             t.type("D");
             replace();
         },
         [](Terminal &t) { t.type("y"); }},
        {"rename, replaced at the prompt",
         [&](Terminal &t) {
             t.type("r");
             // Typed after the name already in the field, which makes f.txt.2. That name is free,
             // so the refusal can come only from the swapped file.
             t.type(".2");
             replace();
         },
         [](Terminal &t) { t.press(VTERM_KEY_ENTER); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        fixtures::removeTree(here);
        // Without this, something left in the trash by an earlier round could spoil the check
        // below that f.txt never got there.
        fixtures::removeTree(root / "home/.local");
        makeDir(here);
        makeFile(here + "/f.txt", "listed\n");
        Terminal &t = startHere();
        c.before(t);
        c.act(t);
        EXPECT_EQ(notice(), "f.txt changed since it was listed") << t.dump();
        EXPECT_EQ(readBytes(here + "/f.txt"), "put in its place\n");
        EXPECT_EQ(browser::shownNames(t), std::vector<std::string>{"f.txt"}) << t.dump();
        EXPECT_FALSE(exists(homeTrash + "/files/f.txt"));
    }
}

} // namespace
