// Screen tests of the notice row: every notice with its cause, its literal
// text on the last row, its colours, and its end at the next key; the saves
// that ask for a second Ctrl-S; a long copy and paste shown and cancelled.
// Some cases copy, so the binary runs with a /tmp of its own (or ctest runs
// it under the copy file's lock), and each puts back what it found there.

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "browser.h"
#include "fixtures.h"
#include "harness.h"

namespace {

using e2e::Launch;
using e2e::Terminal;
using fixtures::readBytes;
using fixtures::TempDir;

constexpr const char *tempPath = "/tmp/morvaneTempFile";

// The notice's colours in the start-up theme, as palette indices.
struct Colours {
    int fg;
    int bg;
};
constexpr Colours plainColours{0, 6}; // black on the mid grey
constexpr Colours errorColours{7, 1}; // white on red

// The copy temp file as a case found it, put back when the case ends.
class KeptTemp {
  public:
    KeptTemp() {
        struct stat st {};
        had = lstat(tempPath, &st) == 0 && S_ISREG(st.st_mode);
        if (had)
            bytes = readBytes(tempPath);
    }
    ~KeptTemp() {
        fixtures::removeTree(tempPath);
        if (had) {
            fixtures::makeFile(tempPath, bytes);
            chmod(tempPath, 0600);
        }
    }
    KeptTemp(const KeptTemp &) = delete;
    KeptTemp &operator=(const KeptTemp &) = delete;

  private:
    bool had = false;
    std::string bytes;
};

// One case's world: a directory open to every user (so a case may run as
// another), the arguments, and a small file system where one is mounted.
struct Scene {
    TempDir dir{0755};
    std::string name; // the name the notice tells of
    std::vector<std::string> args;
    bool asOtherUser = false;
    std::unique_ptr<fixtures::ScratchMount> mount;
    bool skip = false; // the cause cannot be set up here
};

Launch launchFor(const Scene &s, int rows, int cols) {
    Launch l = browser::at(s.args.empty() ? std::vector<std::string>{s.dir.path()} : s.args);
    l.rows = rows;
    l.cols = cols;
    if (s.asOtherUser && geteuid() == 0)
        l.user = fixtures::otherUser;
    return l;
}

// Mounts a small file system on dir/name, or marks the scene skipped.
void mountOn(Scene &s, const std::string &name, const std::string &options) {
    fixtures::makeDir(s.dir / name, 0777);
    s.mount = std::make_unique<fixtures::ScratchMount>(s.dir / name, "tmpfs", options);
    s.skip = !s.mount->isMounted();
}

// Moves the highlight onto name by its place in the directory: a long name
// is listed cut, so it is not looked for on the screen.
void pick(Terminal &t, const Scene &s, const std::string &name) {
    const int target = browser::indexOf(s.dir.path(), name);
    ASSERT_GE(target, 0) << name;
    for (int guard = 0; guard < 100 && browser::highlightedIndex(t) != target; ++guard)
        t.press(browser::highlightedIndex(t) < target ? VTERM_KEY_DOWN : VTERM_KEY_UP);
    ASSERT_EQ(browser::highlightedIndex(t), target) << t.dump();
}

void pickAndOpen(Terminal &t, const Scene &s, const std::string &name) {
    pick(t, s, name);
    t.press(VTERM_KEY_ENTER);
}

// Answers the question of a start on a file with "e".
void edit(Terminal &t, Scene &) {
    t.type("e");
}

void editAndSave(Terminal &t, Scene &) {
    t.type("e");
    t.ctrl('s');
    t.press(VTERM_KEY_ENTER);
}

// A load notice first, taken away by a key; then Ctrl-S, Enter.
void editPastLoadNoticeAndSave(Terminal &t, Scene &) {
    t.type("e");
    t.press(VTERM_KEY_RIGHT);
    t.ctrl('s');
    t.press(VTERM_KEY_ENTER);
}

// Ctrl-N on the scene's name, then Ctrl-S, Enter in the editor.
void newFileSaved(Terminal &t, Scene &s) {
    t.ctrl('n');
    t.sendRaw(s.name);
    t.press(VTERM_KEY_ENTER);
    t.ctrl('s');
    t.press(VTERM_KEY_ENTER);
}

// Opens a file whose start the editor runs on, for the cases that start on it.
void startOn(Scene &s, const std::string &bytes) {
    fixtures::makeFile(s.dir / s.name, bytes);
    s.args = {s.dir / s.name};
}

// Each notice with a short name, and with a 60-byte one at 80 and at 40
// columns: the name then shortened in its middle (its first and last bytes
// kept, the cut marker between) so that the first clause stays whole, and
// any later clause shown whole or not at all.
struct NoticeCase {
    const char *cause;
    const char *shortName;
    std::function<void(Scene &)> setUp;
    std::function<void(Terminal &, Scene &)> keys;
    Colours colours;
    std::string shortText; // the last row with the short name, at 80 columns
    std::string shortAt40; // the same at 40 columns; empty where it is the same
    std::string longAt80;  // the last row with the long name, at 80 columns
    std::string longAt40;  // and at 40
};

const std::string longName = "A123456789B123456789C123456789D123456789E123456789F123456789";

// The long name shortened to its first head and last tail bytes.
std::string cut(size_t head, size_t tail) {
    return longName.substr(0, head) + "~" + longName.substr(longName.size() - tail);
}

const std::string longText(1048576 + 10, 'x');

const NoticeCase noticeCases[] = {
    {"a copy made", "a.txt", [](Scene &s) { fixtures::makeFile(s.dir / s.name, "hello\n"); },
     [](Terminal &t, Scene &s) {
         pick(t, s, s.name);
         t.ctrl('p');
     },
     plainColours, "copied a.txt, 6 bytes", "", "copied " + longName + ", 6 bytes",
     "copied " + cut(11, 11) + ", 6 bytes"},
    {"a copy of a directory", "sub", [](Scene &s) { fixtures::makeDir(s.dir / s.name); },
     [](Terminal &t, Scene &s) {
         pick(t, s, s.name);
         t.ctrl('p');
     },
     errorColours, "cannot copy sub: it is a directory", "",
     "cannot copy " + cut(24, 23) + ": it is a directory",
     "cannot copy " + cut(4, 3) + ": it is a directory"},
    {"a copy of a file that cannot be read", "secret",
     [](Scene &s) {
         fixtures::makeFile(s.dir / s.name, "x\n");
         chmod((s.dir / s.name).c_str(), 0);
         s.asOtherUser = true;
     },
     [](Terminal &t, Scene &s) {
         pick(t, s, s.name);
         t.ctrl('p');
     },
     errorColours, "cannot copy secret: Permission denied", "",
     "cannot copy " + cut(24, 23) + ": Permission denied",
     "cannot copy " + cut(4, 3) + ": Permission denied"},
    {"a paste made", "a.txt",
     [](Scene &s) {
         fixtures::makeFile(s.dir / s.name, "hello\n");
         fixtures::makeDir(s.dir / "sub");
     },
     [](Terminal &t, Scene &s) {
         pick(t, s, s.name);
         t.ctrl('p');
         pickAndOpen(t, s, "sub");
         t.ctrl('v');
     },
     plainColours, "pasted a.txt", "", "pasted " + longName, "pasted " + cut(16, 15)},
    {"a paste over an existing name", "a.txt",
     [](Scene &s) { fixtures::makeFile(s.dir / s.name, "hello\n"); },
     [](Terminal &t, Scene &s) {
         pick(t, s, s.name);
         t.ctrl('p');
         t.ctrl('v');
     },
     errorColours, "a.txt exists here", "", longName + " exists here",
     cut(13, 13) + " exists here"},
    {"a paste with nothing copied", "", [](Scene &) {}, [](Terminal &t, Scene &) { t.ctrl('v'); },
     errorColours, "nothing copied yet", "", "", ""},
    {"a paste after the copy was pasted", "a.txt",
     [](Scene &s) {
         fixtures::makeFile(s.dir / s.name, "hello\n");
         fixtures::makeDir(s.dir / "sub");
     },
     [](Terminal &t, Scene &s) {
         pick(t, s, s.name);
         t.ctrl('p');
         pickAndOpen(t, s, "sub");
         t.ctrl('v');
         t.press(VTERM_KEY_LEFT);
         t.ctrl('v');
     },
     errorColours, "nothing to paste: the copy was pasted", "",
     "nothing to paste: the copy was pasted", "nothing to paste: the copy was pasted"},
    {"a paste of a copy another program replaced", "a.txt",
     [](Scene &s) {
         fixtures::makeFile(s.dir / s.name, "hello\n");
         fixtures::makeDir(s.dir / "sub");
     },
     [](Terminal &t, Scene &s) {
         pick(t, s, s.name);
         t.ctrl('p');
         const std::string other = std::string(tempPath) + ".other";
         fixtures::makeFile(other, "other\n");
         chmod(other.c_str(), 0600);
         std::rename(other.c_str(), tempPath);
         pickAndOpen(t, s, "sub");
         t.ctrl('v');
     },
     errorColours, "the copy changed since it was made", "", "the copy changed since it was made",
     "the copy changed since it was made"},
    {"a new file under an existing name", "a.txt",
     [](Scene &s) { fixtures::makeFile(s.dir / s.name, "hello\n"); },
     [](Terminal &t, Scene &s) {
         t.ctrl('n');
         t.sendRaw(s.name);
         t.press(VTERM_KEY_ENTER);
     },
     plainColours, "a.txt exists: editing it", "", longName + " exists: editing it",
     cut(10, 9) + " exists: editing it"},
    {"a directory that cannot be read", "locked",
     [](Scene &s) {
         fixtures::makeDir(s.dir / s.name, 0);
         s.asOtherUser = true;
     },
     [](Terminal &t, Scene &s) { pickAndOpen(t, s, s.name); }, errorColours,
     "cannot read locked: Permission denied", "",
     "cannot read " + cut(24, 23) + ": Permission denied",
     "cannot read " + cut(4, 3) + ": Permission denied"},
    {"an entry gone since it was listed", "gone.txt",
     [](Scene &s) { fixtures::makeFile(s.dir / s.name, "x\n"); },
     [](Terminal &t, Scene &s) {
         pick(t, s, s.name);
         unlink((s.dir / s.name).c_str());
         t.press(VTERM_KEY_ENTER);
     },
     errorColours, "gone.txt no longer exists", "", longName + " no longer exists",
     cut(11, 10) + " no longer exists"},
    {"a save made, told in the browser", "a.txt", [](Scene &s) { startOn(s, "hello\n"); },
     editAndSave, plainColours, "saved a.txt, 6 bytes", "", "saved " + longName + ", 6 bytes",
     "saved " + cut(12, 11) + ", 6 bytes"},
    {"a save of a file deleted meanwhile", "a.txt", [](Scene &s) { startOn(s, "hello\n"); },
     [](Terminal &t, Scene &s) {
         t.type("e");
         unlink((s.dir / s.name).c_str());
         t.ctrl('s');
         t.press(VTERM_KEY_ENTER);
     },
     plainColours, "saved a.txt again, 6 bytes; it was deleted since it was opened",
     "saved a.txt again, 6 bytes", "saved " + cut(29, 28) + " again, 6 bytes",
     "saved " + cut(9, 8) + " again, 6 bytes"},
    {"a save without permission", "ro.txt",
     [](Scene &s) {
         startOn(s, "hello\n");
         chmod((s.dir / s.name).c_str(), 0444);
         s.asOtherUser = true;
     },
     editAndSave, errorColours, "cannot save ro.txt: Permission denied", "",
     "cannot save " + cut(24, 23) + ": Permission denied",
     "cannot save " + cut(4, 3) + ": Permission denied"},
    {"a save onto a directory", "sub", [](Scene &s) { fixtures::makeDir(s.dir / s.name); },
     newFileSaved, errorColours, "cannot save sub: it is a directory", "",
     "cannot save " + cut(24, 23) + ": it is a directory",
     "cannot save " + cut(4, 3) + ": it is a directory"},
    {"a save to a directory named with a slash", "adir",
     [](Scene &s) {
         fixtures::makeDir(s.dir / s.name);
         fixtures::makeFile(s.dir / "a.txt", "hello\n");
         s.args = {s.dir / "a.txt"};
     },
     [](Terminal &t, Scene &s) {
         t.type("e");
         t.ctrl('s');
         t.sendRaw(std::string((s.dir / "a.txt").size(), '\x7f'));
         t.sendRaw(s.dir / (s.name + "/"));
         t.press(VTERM_KEY_ENTER);
     },
     errorColours, "cannot save adir/: it is a directory", "",
     "cannot save " + cut(24, 22) + "/: it is a directory",
     "cannot save " + cut(4, 2) + "/: it is a directory"},
    {"a save onto a FIFO", "fifo", [](Scene &s) { fixtures::makeFifo(s.dir / s.name); },
     newFileSaved, errorColours, "cannot save fifo: it is a FIFO", "",
     "cannot save " + cut(26, 26) + ": it is a FIFO",
     "cannot save " + cut(6, 6) + ": it is a FIFO"},
    {"a save on a full file system", "a.txt",
     [](Scene &s) {
         mountOn(s, "full", "size=256k,mode=0777");
         if (!s.skip)
             fixtures::makeFile(s.dir / ("full/" + s.name), std::string(200 << 10, 'x'));
         s.args = {s.dir / ("full/" + s.name)};
     },
     editAndSave, errorColours, "cannot save a.txt: No space left on device",
     "cannot save a~: No space left on device",
     "cannot save " + cut(21, 20) + ": No space left on device",
     "cannot save " + cut(1, 0) + ": No space left on device"},
    {"a save on a read-only file system", "new.txt",
     [](Scene &s) {
         mountOn(s, "ro", "ro,size=64k");
         s.args = {s.dir / "ro/"};
     },
     newFileSaved, errorColours, "cannot save new.txt: Read-only file system",
     "cannot save ne~t: Read-only file system",
     "cannot save " + cut(22, 21) + ": Read-only file system",
     "cannot save " + cut(2, 1) + ": Read-only file system"},
    {"a load of a file too long for the editor", "big", [](Scene &s) { startOn(s, longText); },
     edit, errorColours, "big: saving over it is refused; only its first 1048575 bytes are shown",
     "big: saving over it is refused", cut(26, 25) + ": saving over it is refused",
     cut(6, 5) + ": saving over it is refused"},
    {"a save over a file too long for the editor", "big", [](Scene &s) { startOn(s, longText); },
     editPastLoadNoticeAndSave, errorColours, "cannot save big: only partly loaded", "",
     "cannot save " + cut(23, 23) + ": only partly loaded",
     "cannot save " + cut(3, 3) + ": only partly loaded"},
    {"a load of a file with a NUL byte", "nul",
     [](Scene &s) { startOn(s, std::string("ab\0cd\n", 6)); }, edit, errorColours,
     "nul: saving over it is refused; only the 2 bytes before its NUL byte are shown",
     "nul: saving over it is refused", cut(26, 25) + ": saving over it is refused",
     cut(6, 5) + ": saving over it is refused"},
    {"a save over a file with a NUL byte", "nul",
     [](Scene &s) { startOn(s, std::string("ab\0cd\n", 6)); }, editPastLoadNoticeAndSave,
     errorColours, "cannot save nul: it holds a NUL byte", "",
     "cannot save " + cut(23, 22) + ": it holds a NUL byte",
     "cannot save " + cut(3, 2) + ": it holds a NUL byte"},
    {"a load of a file that cannot be read", "locked.txt",
     [](Scene &s) {
         startOn(s, "x\n");
         chmod((s.dir / s.name).c_str(), 0);
         s.asOtherUser = true;
     },
     edit, errorColours, "cannot read locked.txt: Permission denied; saving over it is refused",
     "cannot read lock~txt: Permission denied",
     "cannot read " + cut(24, 23) + ": Permission denied",
     "cannot read " + cut(4, 3) + ": Permission denied"},
    {"a save over a file that could not be read", "locked.txt",
     [](Scene &s) {
         startOn(s, "x\n");
         chmod((s.dir / s.name).c_str(), 0);
         s.asOtherUser = true;
     },
     editPastLoadNoticeAndSave, errorColours,
     "cannot save locked.txt: not read whole; Permission denied",
     "cannot save locked.txt: not read whole", "cannot save " + cut(25, 25) + ": not read whole",
     "cannot save " + cut(5, 5) + ": not read whole"},
};

// Runs one case with name on a screen of rows x cols and checks the last
// row, its colours, and that the next key (Down, harmless everywhere)
// clears it.
void checkNotice(const NoticeCase &c, const std::string &name, int rows, int cols,
                 const std::string &text) {
    SCOPED_TRACE(std::string(c.cause) + " at " + std::to_string(cols) + "x" + std::to_string(rows) +
                 (name.size() > 20 ? " with the long name" : ""));
    fixtures::removeTree(tempPath);
    Scene s;
    s.name = name;
    c.setUp(s);
    if (s.skip) {
        std::printf("skipped (no small file system can be mounted here): %s\n", c.cause);
        return;
    }
    Terminal t(launchFor(s, rows, cols));
    t.settle();
    c.keys(t, s);
    const int last = rows - 1;
    ASSERT_EQ(t.row(last), text) << t.dump();
    EXPECT_EQ(t.cell(last, 0).fg, c.colours.fg) << t.dump();
    EXPECT_EQ(t.cell(last, 0).bg, c.colours.bg) << t.dump();
    // The rest of the row and the screen above are the screen's own.
    EXPECT_NE(t.cell(last, cols - 1).bg, c.colours.bg) << t.dump();
    t.press(VTERM_KEY_DOWN);
    EXPECT_EQ(t.row(last), "") << t.dump();
}

// Cases that copy use the shared copy temp file: what stood there goes back
// when the test ends.
class Notice : public ::testing::Test {
  protected:
    KeptTemp kept;
};

TEST_F(Notice, EachCauseShowsItsNoticeUntilTheNextKey) {
    for (const NoticeCase &c : noticeCases)
        checkNotice(c, c.shortName, 24, 80, c.shortText);
}

// On the smallest screen a notice too long for its row keeps its first
// clause whole, the name shortened in its middle, and drops later clauses.
TEST_F(Notice, ALongNoticeKeepsItsFirstClauseOnTheSmallestScreen) {
    for (const NoticeCase &c : noticeCases)
        checkNotice(c, c.shortName, 13, 40, c.shortAt40.empty() ? c.shortText : c.shortAt40);
}

// A 60-byte name at 80 and at 40 columns: the first clause whole.
TEST_F(Notice, ALongNameIsShortenedInItsMiddleBeforeTheFirstClauseIsCut) {
    for (const NoticeCase &c : noticeCases) {
        if (c.shortName[0] == '\0')
            continue;
        checkNotice(c, longName, 24, 80, c.longAt80);
        checkNotice(c, longName, 13, 40, c.longAt40);
    }
}

// A new size, and a spell too small for the program, keep a notice that is
// still to show, on the new last row, in the browser and in the editor.
TEST_F(Notice, ANewSizeOrATooSmallSpellDrawsItAgain) {
    Scene s;
    fixtures::makeFile(s.dir / "a.txt", "hello\n");
    Terminal t(launchFor(s, 24, 80));
    t.settle();
    for (const bool inEditor : {false, true}) {
        SCOPED_TRACE(inEditor ? "in the editor" : "in the browser");
        std::string text = "nothing copied yet";
        if (inEditor) {
            t.ctrl('n');
            t.type("a.txt");
            t.press(VTERM_KEY_ENTER);
            text = "a.txt exists: editing it";
        } else {
            t.ctrl('v');
        }
        ASSERT_EQ(t.row(23), text) << t.dump();
        t.resize(30, 100);
        EXPECT_EQ(t.row(29), text) << t.dump();
        EXPECT_EQ(t.cell(29, 0).bg, (inEditor ? plainColours : errorColours).bg);
        t.resize(10, 30);
        t.resize(24, 80);
        EXPECT_EQ(t.row(23), text) << t.dump();
        t.press(VTERM_KEY_DOWN);
        EXPECT_EQ(t.row(23), "") << t.dump();
    }
}

// ---- Saves that ask for a second Ctrl-S ----

struct TwoStepCase {
    const char *what;
    std::function<void(Scene &)> setUp;
    std::function<void(Terminal &, Scene &)> openAndType; // into the editor, text typed
    std::function<void(Terminal &, Scene &)> firstSave;   // Ctrl-S, the name, Enter
    const char *target;                                   // the file saved over, in dir
    std::string theirs;                                   // another program's bytes there
    std::string notice;
    std::string ours; // the target's bytes once saved over
};

void saveAsOffered(Terminal &t, Scene &) {
    t.ctrl('s');
    t.press(VTERM_KEY_ENTER);
}

const TwoStepCase twoStepCases[] = {
    {"the loaded file changed on disk",
     [](Scene &s) {
         fixtures::makeFile(s.dir / "a.txt", "one\n");
         s.args = {s.dir / "a.txt"};
     },
     [](Terminal &t, Scene &) { t.type("eX"); }, saveAsOffered, "a.txt", "two lines\n",
     "a.txt changed: Ctrl-S again saves over it; it changed on disk since loaded", "Xone\n"},
    {"another existing file",
     [](Scene &s) {
         fixtures::makeFile(s.dir / "a.txt", "one\n");
         s.args = {s.dir / "a.txt"};
     },
     [](Terminal &t, Scene &) { t.type("eX"); },
     [](Terminal &t, Scene &s) {
         t.ctrl('s');
         t.sendRaw(std::string((s.dir / "a.txt").size(), '\x7f'));
         t.sendRaw(s.dir / "b.txt");
         t.press(VTERM_KEY_ENTER);
     },
     "b.txt", "theirs\n", "b.txt exists: Ctrl-S again replaces it", "Xone\n"},
    {"a new file's name taken meanwhile", [](Scene &) {},
     [](Terminal &t, Scene &) {
         t.ctrl('n');
         t.type("c.txt");
         t.press(VTERM_KEY_ENTER);
         t.type("mine");
     },
     saveAsOffered, "c.txt", "theirs\n", "c.txt exists: Ctrl-S again replaces it", "mine\n"},
};

enum class Second { none, save, changeThenSave };

TEST_F(Notice, ASaveOverAChangedOrOtherFileAsksForASecondCtrlS) {
    for (const TwoStepCase &c : twoStepCases) {
        for (const Second second : {Second::none, Second::save, Second::changeThenSave}) {
            SCOPED_TRACE(std::string(c.what) + (second == Second::none   ? ", saved once"
                                                : second == Second::save ? ", saved twice"
                                                                         : ", changed again"));
            Scene s;
            c.setUp(s);
            Terminal t(launchFor(s, 24, 80));
            t.settle();
            c.openAndType(t, s);
            const std::string target = s.dir / c.target;
            fixtures::makeFile(target, c.theirs);
            c.firstSave(t, s);
            // Refused: nothing written, the text and the editor as they were.
            ASSERT_EQ(t.row(23), c.notice) << t.dump();
            EXPECT_EQ(readBytes(target), c.theirs);
            EXPECT_NE(t.row(6).find(c.ours.substr(0, c.ours.size() - 1)), std::string::npos)
                << t.dump();
            if (second == Second::none)
                continue;
            std::string expected = c.ours;
            if (second == Second::changeThenSave) {
                expected = "changed again, longer\n";
                fixtures::makeFile(target, expected);
            }
            t.ctrl('s');
            EXPECT_NE(t.row(7).find(target), std::string::npos) << "offers the name asked about\n"
                                                                << t.dump();
            t.press(VTERM_KEY_ENTER);
            EXPECT_EQ(readBytes(target), expected);
            EXPECT_EQ(t.row(23), second == Second::save
                                     ? "saved " + std::string(c.target) + ", " +
                                           std::to_string(c.ours.size()) + " bytes"
                                     : c.notice)
                << t.dump();
        }
    }
}

// ---- A long copy and paste ----

bool showsProgress(const Terminal &t, const std::string &verb) {
    return t.row(t.rows() - 1).rfind(verb + " big  ", 0) == 0;
}

// Starts a copy (Ctrl-P) or paste (Ctrl-V) of big and waits for its progress.
void seeProgress(Terminal &t, char key, const std::string &verb) {
    t.sendUnsettled(std::string(1, static_cast<char>(key & 0x1f)));
    t.waitUntil([&verb](const Terminal &s) { return showsProgress(s, verb); },
                "the copy showed no progress");
}

// Esc stops a long copy: the earlier copy stays pending and pastes. Esc
// stops a long paste: no file is left, its temporary name gone too. Keys
// typed meanwhile count after.
//
// The copies are slow, not large: big sits on a file system whose every
// read waits 300 ms, and the paste goes to one whose every write does (one
// without unnamed files, so the paste fills a temporary name). The copy
// file is the program's own (it runs as another user, for whom a shared
// copy file of ours stands unusable) in a runtime directory of the case.
TEST_F(Notice, ALongCopyOrPasteShowsProgressAndEscStopsIt) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root, to run the copies as another user on a copy file of its own";
    Scene s;
    s.asOtherUser = true;
    fixtures::makeFile(tempPath, ""); // ours: the other user cannot take the shared path
    chmod(tempPath, 0600);
    for (const char *dir : {"src", "back-src", "run", "one", "two", "back-two"})
        fixtures::makeDir(s.dir / dir, 0755);
    for (const char *dir : {"run", "one", "back-two"})
        ASSERT_EQ(chown((s.dir / dir).c_str(), fixtures::otherUser, fixtures::otherUser), 0);
    chmod((s.dir / "run").c_str(), 0700);
    fixtures::makeFile(s.dir / "small", "small bytes\n");
    fixtures::makeFile(s.dir / "back-src/big", std::string(4 << 20, 'b'));
    const fixtures::FuseMount source(s.dir / "src", s.dir / "back-src", "slow");
    const fixtures::FuseMount target(s.dir / "two", s.dir / "back-two", "slowwrite");
    if (!source.isMounted() || !target.isMounted())
        GTEST_SKIP() << source.whyNot() << target.whyNot();
    Launch l = launchFor(s, 24, 80);
    l.env = {{"XDG_RUNTIME_DIR", s.dir / "run"}};
    Terminal t(l);
    t.settle();
    browser::highlight(t, "small");
    t.ctrl('p');
    ASSERT_EQ(t.row(23), "copied small, 12 bytes") << t.dump();
    browser::open(t, "src");
    browser::highlight(t, "big");
    seeProgress(t, 'p', "copying");
    t.sendRaw("\x1b");
    EXPECT_EQ(t.row(23), "copy of big cancelled") << t.dump();
    EXPECT_EQ(fixtures::listNames(s.dir / "run"), std::vector<std::string>{"dirpad-copy"});
    t.press(VTERM_KEY_LEFT);
    browser::open(t, "one");
    t.ctrl('v');
    EXPECT_EQ(t.row(23), "pasted small") << t.dump();
    EXPECT_EQ(readBytes(s.dir / "one/small"), "small bytes\n");
    // A whole copy of big, then its paste stopped part-way.
    t.press(VTERM_KEY_LEFT);
    browser::open(t, "src");
    browser::highlight(t, "big");
    t.ctrl('p');
    ASSERT_EQ(t.row(23), "copied big, 4194304 bytes") << t.dump();
    t.press(VTERM_KEY_LEFT);
    browser::open(t, "two");
    seeProgress(t, 'v', "pasting");
    const int screenColour = t.cell(0, 0).bg;
    t.sendRaw("\x04\x1b"); // Ctrl-D, then Esc
    EXPECT_EQ(fixtures::listNames(s.dir / "back-two"), std::vector<std::string>{});
    EXPECT_EQ(fixtures::listNames(s.dir / "run"), std::vector<std::string>{"dirpad-copy"});
    // Ctrl-D, typed during the paste, is handled once it has stopped: the
    // theme changes, and the key takes the notice away.
    EXPECT_NE(t.cell(0, 0).bg, screenColour) << t.dump();
    EXPECT_EQ(t.row(23), "") << t.dump();
}

// Ctrl-C stops a long copy as Esc does, and the program goes on: as the
// signal in cbreak mode, and as the key once a prompt has put the terminal
// in raw mode. (The same slow file system as above.)
TEST_F(Notice, CtrlCStopsALongCopyAndTheProgramGoesOn) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root, to run the copies as another user on a copy file of its own";
    Scene s;
    s.asOtherUser = true;
    fixtures::makeFile(tempPath, "");
    chmod(tempPath, 0600);
    for (const char *dir : {"src", "back-src", "run"})
        fixtures::makeDir(s.dir / dir, 0755);
    ASSERT_EQ(chown((s.dir / "run").c_str(), fixtures::otherUser, fixtures::otherUser), 0);
    chmod((s.dir / "run").c_str(), 0700);
    fixtures::makeFile(s.dir / "back-src/big", std::string(4 << 20, 'b'));
    const fixtures::FuseMount source(s.dir / "src", s.dir / "back-src", "slow");
    if (!source.isMounted())
        GTEST_SKIP() << source.whyNot();
    s.args = {s.dir / "src"};
    // Each case in a terminal of its own: in cbreak mode the terminal itself
    // takes the Ctrl-C, and throws away what was typed and not yet read.
    for (bool raw : {true, false}) {
        SCOPED_TRACE(raw ? "the key, in raw mode" : "the signal, in cbreak mode");
        Launch l = launchFor(s, 24, 80);
        l.env = {{"XDG_RUNTIME_DIR", s.dir / "run"}};
        Terminal t(l);
        t.settle();
        if (raw) {
            t.ctrl('n');
            t.ctrl('c'); // the prompt cancelled: raw mode from now on
        }
        browser::highlight(t, "big");
        seeProgress(t, 'p', "copying");
        t.sendUnsettled("\x03");
        t.waitUntil([](const Terminal &u) { return u.row(23) == "copy of big cancelled"; },
                    "the copy went on");
        EXPECT_TRUE(t.running());
        EXPECT_EQ(fixtures::listNames(s.dir / "run"), std::vector<std::string>{});
        t.type("q");
        EXPECT_EQ(t.waitExit(), 0);
    }
}

} // namespace

// Keys typed during a long copy are handled once it ends, all of them and
// in the order typed: those read ahead past an Esc that stops it, and more
// of them than the copy holds while it runs. Their effect is a new file
// named and written by them.
TEST_F(Notice, KeysTypedDuringALongCopyComeAfterItInOrder) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root, to mount the slow file system";
    Scene s;
    for (const char *dir : {"src", "back-src"})
        fixtures::makeDir(s.dir / dir, 0755);
    fixtures::makeFile(s.dir / "back-src/big", std::string(4 << 20, 'b'));
    const fixtures::FuseMount source(s.dir / "src", s.dir / "back-src", "slow");
    if (!source.isMounted())
        GTEST_SKIP() << source.whyNot();
    Terminal t(launchFor(s, 24, 80));
    t.settle();
    browser::open(t, "src");
    browser::highlight(t, "big");
    // In one write with the Ctrl-P, so all of it is read ahead at once: the
    // copy takes the keys up to the Esc, which stops it; those after stay.
    t.sendRaw("\x10\x0e"
              "ab\x1b"
              "cd\rtext\x13\r");
    EXPECT_EQ(readBytes(s.dir / "back-src/abcd"), "text\n") << t.dump();
    EXPECT_EQ(t.row(23), "saved abcd, 5 bytes") << t.dump();
    // Typed while the copy shows its progress: hundreds of keys, then the
    // copy runs to its end.
    browser::highlight(t, "big");
    seeProgress(t, 'p', "copying");
    std::string text;
    for (int line = 0; line < 12; ++line)
        text += std::string(50, static_cast<char>('a' + line)) + std::to_string(line) + "\n";
    std::string typed = "\x0e"
                        "many\r";
    for (const char c : text)
        typed += c == '\n' ? '\r' : c;
    t.sendRaw(typed + "\x13\r");
    EXPECT_EQ(readBytes(s.dir / "back-src/many"), text) << t.dump();
    EXPECT_EQ(t.row(23), "saved many, " + std::to_string(text.size()) + " bytes") << t.dump();
}
