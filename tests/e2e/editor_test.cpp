// Screen tests of the editor run through the test driver: the drawn text
// and cursor, the status rows, the keys (their textPos shown by typing a
// marker and saving), the save prompt, and saves that work or must fail.

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures.h"
#include "geometry.h"
#include "harness.h"

namespace {

using e2e::Launch;
using e2e::rowsAre;
using e2e::Terminal;

using fixtures::readBytes;
constexpr uid_t nobody = fixtures::otherUser;

// One key as the test presses it: a special key, or text typed as is.
struct Press {
    VTermKey key = VTERM_KEY_NONE;
    std::string text;
};
const Press down{VTERM_KEY_DOWN, ""};
const Press up{VTERM_KEY_UP, ""};
const Press left{VTERM_KEY_LEFT, ""};
const Press right{VTERM_KEY_RIGHT, ""};
const Press home{VTERM_KEY_HOME, ""};
const Press endKey{VTERM_KEY_END, ""};
const Press enter{VTERM_KEY_ENTER, ""};
const Press backspace{VTERM_KEY_BACKSPACE, ""};
const Press del{VTERM_KEY_DEL, ""};
const Press pageDown{VTERM_KEY_PAGEDOWN, ""};
const Press pageUp{VTERM_KEY_PAGEUP, ""};
Press typed(const std::string &text) {
    return Press{VTERM_KEY_NONE, text};
}

void pressAll(Terminal &t, const std::vector<Press> &keys) {
    for (const Press &p : keys) {
        if (p.key != VTERM_KEY_NONE)
            t.press(p.key);
        else
            t.sendRaw(p.text);
    }
}

Launch editorOn(const std::string &path, int rows = 24, int cols = 80) {
    Launch l;
    l.program = EDITOR_DRIVER;
    l.args = {path};
    l.rows = rows;
    l.cols = cols;
    return l;
}

// The text of count cells of a screen row from col on.
std::string cellsAt(const Terminal &t, int row, int col, int count) {
    std::string text;
    for (int c = col; c < col + count; ++c)
        text += t.cell(row, c).text;
    return text;
}

std::string repeated(const std::string &piece, int count) {
    std::string text;
    for (int i = 0; i < count; ++i)
        text += piece;
    return text;
}

const std::string corner = "\xe2\x94\x8c";
const std::string cornerRight = "\xe2\x94\x90";
const std::string across = "\xe2\x94\x80";
const std::string upright = "\xe2\x94\x82";

void expectCursor(const Terminal &t, int row, int col, const std::string &what) {
    EXPECT_EQ(t.cursor().row, frameTop + row) << what << "\n" << t.dump();
    EXPECT_EQ(t.cursor().col, frameLeft + col) << what << "\n" << t.dump();
}

// Ctrl-S and Enter on the pre-filled path; the editor then ends and the
// driver waits for its last key.
void saveAsIs(Terminal &t) {
    t.ctrl('s');
    t.press(VTERM_KEY_ENTER);
}

// Leaves the driver after the editor has ended.
void finishDriver(Terminal &t) {
    t.sendRaw("q");
    EXPECT_EQ(t.waitExit(), 0);
}

class EditorScreen : public ::testing::Test {
  protected:
    // dir is open to every user so cases run as another user can walk it.
    fixtures::TempDir dir{0755};
    std::string file = dir / "f.txt";
};

TEST_F(EditorScreen, DrawsTheWindowHelpRowAndCursorOverTheBrowser) {
    fixtures::makeFile(file, "first line\nsecond\n");
    Terminal t(editorOn(file));
    t.settle();
    EXPECT_TRUE(rowsAre(t, 1,
                        {
                            "                 before the editor",
                            "     ^S - Save | ^C - Quit | <Page Down> - Scroll Down | <Page Up> - "
                            "Scroll Up",
                            "",
                            "",
                            "",
                            "      first line",
                            "      second",
                            "",
                        }));
    expectCursor(t, 1, 1, "start");
    // The window has no colours of its own: pair 0, white on black, over the
    // browser's frame; the browser's screen keeps its blue.
    for (const auto &[row, col] : {std::pair{5, 5}, {6, 6}, {21, 74}}) {
        EXPECT_EQ(t.cell(row, col).fg, 7) << row << "," << col;
        EXPECT_EQ(t.cell(row, col).bg, 0) << row << "," << col;
    }
    EXPECT_EQ(t.cell(4, 6).bg, 4);
    EXPECT_EQ(t.cell(22, 6).bg, 4);
    t.ctrl('c');
    finishDriver(t);
}

TEST_F(EditorScreen, StatusRowsLagOnePassBehind) {
    fixtures::makeFile(file, "ab\ncd");
    Terminal t(editorOn(file));
    t.settle();
    t.press(VTERM_KEY_RIGHT);
    // The pass before this key wrote 1,1 and the probe byte.
    EXPECT_TRUE(rowsAre(t, 1, {" 1,1"}));
    EXPECT_TRUE(rowsAre(t, 3, {" c"}));
    expectCursor(t, 1, 2, "after Right");
    t.press(VTERM_KEY_RIGHT);
    EXPECT_TRUE(rowsAre(t, 1, {" 1,2"}));
    t.press(VTERM_KEY_PAGEDOWN); // refused on row 1 away from column 1
    t.press(VTERM_KEY_HOME);
    t.press(VTERM_KEY_PAGEDOWN);
    t.press(VTERM_KEY_RIGHT); // shows the pass after Page Down: topLine 1, no byte
    EXPECT_TRUE(rowsAre(t, 1, {" 1,1"}));
    EXPECT_TRUE(rowsAre(t, 3, {" c"}));
    EXPECT_TRUE(rowsAre(t, 6, {"      cd", ""}));
    t.ctrl('c');
    finishDriver(t);
}

TEST_F(EditorScreen, WrapsRowsAtTheWindowWidthAndStopsAboveTheLastRow) {
    // 19 columns give a window 10 wide: eight bytes a row.
    fixtures::makeFile(file, "abcdefgh\nxy\n123456789012345678901234567890\n");
    Terminal t(editorOn(file, 12, 19));
    t.settle();
    EXPECT_TRUE(rowsAre(t, 5,
                        {
                            "",
                            "      abcdefgh",
                            "",
                            "      xy",
                            "",
                        }));
    t.press(VTERM_KEY_DOWN);
    t.press(VTERM_KEY_DOWN);
    t.press(VTERM_KEY_PAGEDOWN);
    t.press(VTERM_KEY_PAGEDOWN);
    t.press(VTERM_KEY_PAGEDOWN);
    EXPECT_TRUE(rowsAre(t, 6, {"      12345678", "      90123456", "      78901234"}));
    t.ctrl('c');
    finishDriver(t);
}

struct KeyCase {
    const char *name;
    std::string text;
    std::vector<Press> keys;
    int row; // window cursor after the keys
    int col;
    std::string saved; // the file after typing X where textPos stands, and saving
};

TEST_F(EditorScreen, KeysMoveCursorAndTextPosAsTheirArithmeticSays) {
    const Press x = typed("X");
    std::string lines;
    for (int i = 0; i < 30; ++i)
        lines += "l" + std::to_string(i) + "\n";
    std::string withX13 = lines;
    withX13.insert(42, "X");
    std::vector<Press> toRow15(14, down);
    std::vector<Press> row15PageUp = toRow15;
    row15PageUp.insert(row15PageUp.end(), {down, enter, pageUp});
    const KeyCase cases[] = {
        {"type into empty", "", {typed("a")}, 1, 2, "aX\n"},
        {"right, enter", "abc", {right, enter}, 2, 1, "a\nXbc\n"},
        {"join lines", "ab\ncd", {down, backspace}, 1, 3, "abXcd\n"},
        {"join after spaces", "ab  \ncd", {down, backspace}, 1, 5, "ab  Xcd\n"},
        {"left to line end", "ab\ncd", {down, left}, 1, 3, "abX\ncd\n"},
        {"left after one byte", "a\ncd", {down, left}, 1, 1, "aX\ncd\n"},
        {"join after one byte", "a\ncd", {down, backspace}, 1, 2, "aXcd\n"},
        {"left after empty lines", "x\n\n\ncd", {down, down, down, left}, 3, 1, "x\n\nX\ncd\n"},
        {"join after empty lines", "x\n\n\ncd", {down, down, down, backspace}, 3, 2, "x\n\nXcd\n"},
        {"down on one line", "ab", {down}, 1, 1, "Xab\n"},
        {"down before final newline", "abc\n", {down}, 1, 1, "Xabc\n"},
        {"down over an empty line", "abc\n\n", {down, down}, 3, 1, "abc\n\nX\n"},
        {"up to the first line", "ab\ncd", {down, up}, 1, 1, "Xab\ncd\n"},
        {"up lands one byte on", "ab\ncd\nef", {down, down, up}, 2, 1, "ab\ncXd\nef\n"},
        {"page down at the top", "ab\ncd\nef", {pageDown}, 1, 1, "ab\nXcd\nef\n"},
        {"page down, page up", "ab\ncd\nef", {down, pageDown, pageUp}, 2, 1, "ab\nXcd\nef\n"},
        {"row 15 refuses down and enter", lines, row15PageUp, 14, 1, withX13},
        {"delete inside", "abc", {right, del}, 1, 2, "aXc\n"},
        {"delete at the end", "abc", {right, right, right, del}, 1, 4, "abcX\n"},
        {"end types h", "abc", {endKey}, 1, 2, "hXabc\n"},
        {"ctrl-g, ctrl-h erase", "abc", {right, right, typed("\x07"), typed("\x08")}, 1, 1, "Xc\n"},
        {"tab types itself", "", {typed("\t")}, 1, 2, "\tX\n"},
    };
    for (const KeyCase &c : cases) {
        fixtures::makeFile(file, c.text);
        Terminal t(editorOn(file));
        t.settle();
        pressAll(t, c.keys);
        expectCursor(t, c.row, c.col, c.name);
        pressAll(t, {x});
        saveAsIs(t);
        EXPECT_EQ(readBytes(file), c.saved) << c.name;
        finishDriver(t);
    }
}

TEST_F(EditorScreen, TypingPastTheLastColumnGoesToColumnTwoOfTheNextRow) {
    Terminal t(editorOn(file, 24, 19));
    t.settle();
    t.sendRaw("12345678");
    expectCursor(t, 1, 9, "eight bytes");
    t.sendRaw("9");
    expectCursor(t, 2, 2, "ninth byte");
    EXPECT_TRUE(rowsAre(t, 6, {"      12345678", "      9"}));
    // The prompt needs 40 columns: on this screen Ctrl-S gives up at once.
    t.ctrl('s');
    EXPECT_TRUE(t.running());
    t.ctrl('c');
    finishDriver(t);
}

TEST_F(EditorScreen, PromptOffersThePathAndEnterReplacesTheFile) {
    fixtures::makeFile(file, "old\n");
    Terminal t(editorOn(file));
    t.settle();
    t.sendRaw("new ");
    t.ctrl('s');
    // 17 by 71 places the prompt at screen row 4, column 15.
    const std::string shown = file.size() <= 36 ? file : file.substr(file.size() - 36);
    EXPECT_EQ(cellsAt(t, 4, 15, 40), corner + repeated(across, 38) + cornerRight) << t.dump();
    EXPECT_EQ(cellsAt(t, 5, 15, 10), upright + "Save to? ");
    EXPECT_EQ(cellsAt(t, 7, 17, static_cast<int>(shown.size()) + 1), shown + " ");
    EXPECT_EQ(cellsAt(t, 8, 15, 40), upright + " " + repeated(across, 36) + " " + upright);
    EXPECT_EQ(t.cell(7, 17).text, std::string(1, shown[0]));
    EXPECT_EQ(t.cursor().row, 7);
    EXPECT_EQ(t.cursor().col, 17 + static_cast<int>(shown.size()));
    EXPECT_EQ(t.cell(7, 54).text, "\xe2\x94\x82"); // the right border stays
    EXPECT_EQ(t.cell(8, 17).text, "\xe2\x94\x80"); // the line under the field
    t.press(VTERM_KEY_ENTER);
    EXPECT_EQ(readBytes(file), "new old\n");
    // The saved name shows on row 1 once the browser's screen is refreshed.
    EXPECT_EQ(t.row(1).substr(1, file.size()), file);
    finishDriver(t);
}

TEST_F(EditorScreen, LongPathsScrollInsideTheField) {
    const std::string deep = dir / "a-rather-long-directory-name-for-the-field";
    fixtures::makeDir(deep);
    const std::string longFile = deep + "/and-a-long-file-name.txt";
    fixtures::makeFile(longFile, "x\n");
    Terminal t(editorOn(longFile));
    t.settle();
    t.ctrl('s');
    // The last 36 bytes from column 2, the cursor at column 38 after them.
    EXPECT_EQ(cellsAt(t, 7, 17, 36), longFile.substr(longFile.size() - 36)) << t.dump();
    EXPECT_EQ(t.cursor().col, 15 + 38);
    EXPECT_EQ(t.cell(7, 53).text, " ");
    EXPECT_EQ(t.cell(7, 54).text, "\xe2\x94\x82");
    EXPECT_EQ(t.cell(8, 16).text, " ");
    EXPECT_EQ(t.cell(8, 52).text, "\xe2\x94\x80");
    EXPECT_EQ(t.cell(8, 53).text, " ");
    // Erasing scrolls back; a new name saves there.
    for (size_t i = 0; i < std::string("and-a-long-file-name.txt").size(); ++i)
        t.sendRaw("\x7f");
    EXPECT_EQ(cellsAt(t, 7, 17, 36), (deep + "/").substr(deep.size() + 1 - 36));
    t.sendRaw("b");
    t.press(VTERM_KEY_ENTER);
    EXPECT_EQ(readBytes(deep + "/b"), "x\n");
    EXPECT_EQ(readBytes(longFile), "x\n");
    finishDriver(t);
}

TEST_F(EditorScreen, CancelledSaveGoesOnEditingAndCtrlCLeavesTheFile) {
    fixtures::makeFile(file, "keep\n");
    Terminal t(editorOn(file));
    t.settle();
    t.sendRaw("abc");
    t.ctrl('s');
    t.sendRaw("zz");
    t.ctrl('c');
    EXPECT_TRUE(t.running());
    expectCursor(t, 1, 4, "after cancel");
    EXPECT_TRUE(rowsAre(t, 6, {"      abckeep"}));
    t.sendRaw("d");
    EXPECT_TRUE(rowsAre(t, 6, {"      abcdkeep"}));
    t.ctrl('c');
    EXPECT_EQ(readBytes(file), "keep\n");
    finishDriver(t);
}

TEST_F(EditorScreen, ANameTypedAtThePromptIsSavedThere) {
    fixtures::makeFile(file, "text\n");
    Terminal t(editorOn(file));
    t.settle();
    t.ctrl('s');
    for (size_t i = 0; i < std::string("f.txt").size(); ++i)
        t.sendRaw("\x7f");
    t.sendRaw("$$$");
    t.press(VTERM_KEY_ENTER);
    EXPECT_EQ(readBytes(dir / "$$$"), "text\n");
    EXPECT_EQ(readBytes(file), "text\n");
    finishDriver(t);
}

TEST_F(EditorScreen, AFailedSaveLeavesTheOldFileAndTheEditorRunning) {
    const std::string old(3000, 'o');
    fixtures::makeFile(file, old);
    fixtures::makeFile(dir / "big", std::string(100000, 'b'));
    // A full disk: writes past 4 KiB fail, and SIGXFSZ, ignored, does not end the program.
    signal(SIGXFSZ, SIG_IGN);
    Launch l = editorOn(dir / "big");
    l.limits = {{RLIMIT_FSIZE, 4096}};
    Terminal t(l);
    signal(SIGXFSZ, SIG_DFL);
    t.settle();
    t.sendRaw("n");
    t.ctrl('s');
    for (size_t i = 0; i < std::string("big").size(); ++i)
        t.sendRaw("\x7f");
    t.sendRaw("f.txt");
    t.press(VTERM_KEY_ENTER);
    EXPECT_TRUE(t.running());
    EXPECT_EQ(readBytes(file), old);
    EXPECT_EQ(fixtures::listNames(dir.path()).size(), 2u);
    expectCursor(t, 1, 2, "after the failed save");
    EXPECT_TRUE(rowsAre(t, 6, {"      n" + std::string(68, 'b')}));
    // A name in a directory that does not exist fails the same way.
    t.ctrl('s');
    t.sendRaw("/no-such-directory-here/f");
    t.press(VTERM_KEY_ENTER);
    EXPECT_TRUE(t.running());
    t.ctrl('c');
    finishDriver(t);
    EXPECT_EQ(fixtures::listNames(dir.path()).size(), 2u);
}

TEST_F(EditorScreen, SavingKeepsTheModeAndWritesThroughALink) {
    fixtures::makeFile(file, "a\n");
    chmod(file.c_str(), 0604);
    fixtures::makeLink("f.txt", dir / "link");
    Terminal t(editorOn(dir / "link"));
    t.settle();
    t.sendRaw("b");
    saveAsIs(t);
    finishDriver(t);
    EXPECT_EQ(readBytes(file), "ba\n");
    struct stat st {};
    lstat(file.c_str(), &st);
    EXPECT_EQ(st.st_mode & 07777, 0604u);
    lstat((dir / "link").c_str(), &st);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
}

TEST_F(EditorScreen, SavesToDevNull) {
    Terminal t(editorOn("/dev/null"));
    t.settle();
    t.sendRaw("gone");
    saveAsIs(t);
    EXPECT_EQ(t.row(1).substr(1, 9), "/dev/null");
    finishDriver(t);
}

TEST_F(EditorScreen, RefusesToSaveOverAFileItCouldNotHoldWhole) {
    fixtures::makeFile(file, std::string("a\0hidden", 8));
    Terminal t(editorOn(file));
    t.settle();
    EXPECT_TRUE(rowsAre(t, 6, {"      a"}));
    saveAsIs(t);
    EXPECT_TRUE(t.running());
    EXPECT_EQ(readBytes(file), std::string("a\0hidden", 8));
    t.ctrl('s');
    t.sendRaw("2");
    t.press(VTERM_KEY_ENTER);
    EXPECT_EQ(readBytes(file + "2"), "a\n");
    finishDriver(t);
}

TEST_F(EditorScreen, AsAnotherUserSavesInPlaceWhereTheDirectoryIsClosed) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to run the editor as another user";
    fixtures::makeFile(file, "old\n");
    ASSERT_EQ(chown(file.c_str(), nobody, nobody), 0);
    fixtures::makeFile(dir / "locked", "root's\n");
    struct stat before {};
    stat(file.c_str(), &before);
    Launch l = editorOn(file);
    l.user = nobody;
    Terminal t(l);
    t.settle();
    t.sendRaw("x");
    saveAsIs(t);
    finishDriver(t);
    struct stat after {};
    stat(file.c_str(), &after);
    EXPECT_EQ(readBytes(file), "xold\n");
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_uid, nobody);
    // A file the user may not write: the save fails and editing goes on.
    Launch locked = editorOn(dir / "locked");
    locked.user = nobody;
    Terminal u(locked);
    u.settle();
    u.sendRaw("y");
    saveAsIs(u);
    EXPECT_TRUE(u.running());
    EXPECT_EQ(readBytes(dir / "locked"), "root's\n");
    u.ctrl('c');
    finishDriver(u);
}

TEST_F(EditorScreen, ReturnsAtOnceOnAScreenTooSmall) {
    fixtures::makeFile(file, "text\n");
    Terminal t(editorOn(file, 9, 40));
    t.settle();
    EXPECT_EQ(t.row(2), "");
    EXPECT_EQ(t.row(6), "");
    finishDriver(t);
}

TEST_F(EditorScreen, LeavesWithoutSavingWhenTheTerminalHangsUp) {
    fixtures::makeFile(file, "keep\n");
    Launch l = editorOn(file);
    l.ignoreHangup = true;
    Terminal t(l);
    t.settle();
    t.sendRaw("lost");
    t.hangUp();
    EXPECT_EQ(t.waitExit(), 0);
    EXPECT_EQ(readBytes(file), "keep\n");
}

} // namespace
