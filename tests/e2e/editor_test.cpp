// Screen tests of the editor run through the test driver: the drawn text
// and cursor, the status rows, the keys (their textPos shown by typing a
// marker and saving), the save prompt, and saves that work or must fail.

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "editorkeycases.h"
#include "editorpress.h"
#include "fixtures.h"
#include "harness.h"
#include "terminal/geometry.h"

namespace {

using e2e::expectScreen;
using e2e::Launch;
using e2e::rowsAre;
using e2e::Terminal;

using fixtures::readBytes;
constexpr uid_t nobody = fixtures::otherUser;

using e2e::backspace;
using e2e::del;
using e2e::down;
using e2e::enter;
using e2e::left;
using e2e::Press;
using e2e::pressAll;
using e2e::right;
using e2e::typed;
using e2e::up;
const Press home{VTERM_KEY_HOME, ""};
const Press endKey{VTERM_KEY_END, ""};
const Press pageDown{VTERM_KEY_PAGEDOWN, ""};
const Press pageUp{VTERM_KEY_PAGEUP, ""};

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
    // The driver on file holding text, its first screen drawn.
    Terminal &start(const std::string &text, int rows = 24, int cols = 80) {
        fixtures::makeFile(file, text);
        return launch(editorOn(file, rows, cols));
    }
    Terminal &launch(const Launch &l) {
        term = std::make_unique<Terminal>(l);
        term->settle();
        return *term;
    }
    // dir is open to every user so cases run as another user can walk it.
    fixtures::TempDir dir{0755};
    std::string file = dir / "f.txt";
    std::unique_ptr<Terminal> term;
};

TEST_F(EditorScreen, DrawsTheWindowHelpRowAndCursorOverTheBrowser) {
    Terminal &t = start("first line\nsecond\n");
    // The browser's help rows are cleared before the editor's own.
    expectScreen(t, R"(
        |
        |
        |     ^S - Save | ^C - Quit | <Page Down> - Scroll Down | <Page Up> - Scroll Up
        |
        |
        |
        |      first line
        :      ^
        |      second
    )");
    // The window has no colours of its own: pair 0, white on black, over the
    // browser's frame; the browser's screen keeps its blue.
    const int lastRow = frameTop + frameRows(24) - 1;
    const int lastCol = frameLeft + frameCols(80) - 2;
    for (const auto &[row, col] :
         {std::pair{frameTop, frameLeft}, {frameTop + 1, frameLeft + 1}, {lastRow, lastCol}}) {
        EXPECT_EQ(t.cell(row, col).fg, 7) << row << "," << col;
        EXPECT_EQ(t.cell(row, col).bg, 0) << row << "," << col;
    }
    EXPECT_EQ(t.cell(4, 6).bg, 4);
    EXPECT_EQ(t.cell(22, 6).bg, 4);
    t.ctrl('c');
    finishDriver(t);
}

TEST_F(EditorScreen, StatusRowsLagOnePassBehind) {
    Terminal &t = start("ab\ncd");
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
    Terminal &t = start("abcdefgh\nxy\n123456789012345678901234567890\n", 12, 19);
    expectScreen(t, R"(
        |
        |
        |     ^S - Save | ^C
        |
        |
        |
        |      abcdefgh
        |
        |      xy
    )");
    t.press(VTERM_KEY_DOWN);
    t.press(VTERM_KEY_DOWN);
    t.press(VTERM_KEY_PAGEDOWN);
    t.press(VTERM_KEY_PAGEDOWN);
    t.press(VTERM_KEY_PAGEDOWN);
    EXPECT_TRUE(rowsAre(t, 6, {"      12345678", "      90123456", "      78901234"}));
    t.ctrl('c');
    finishDriver(t);
}

// Every byte keeps one cell on the terminal too: a character in its first
// cell and bold blanks after it, other bytes reverse-video placeholders, so
// nothing spills over the next cell.
TEST_F(EditorScreen, DrawsEveryByteInItsOwnCell) {
    Terminal &t =
        start("caf\xc3\xa9 cr\xc3\xa8me\n\xe6\x97\xa5\xe6\x9c\xac|\n\xe9t\xe9\t\x1b[2J|\n");
    expectScreen(t, R"(
        |
        |
        |     ^S - Save | ^C - Quit | <Page Down> - Scroll Down | <Page Up> - Scroll Up
        |
        |
        |
        |      café  crè me
        :          b    b
        |      日 本 |
        :        b  b
        |      ?t?>[[2J|
        :      r rrr
    )");
    t.ctrl('c');
    finishDriver(t);
}

// A shared case's key as the terminal sends it.
Press pressOf(int key) {
    switch (key) {
    case editorcases::right: return right;
    case editorcases::left: return left;
    case editorcases::up: return up;
    case editorcases::down: return down;
    case editorcases::home: return home;
    case editorcases::end: return endKey;
    case editorcases::enter: return enter;
    case editorcases::backspace: return backspace;
    case editorcases::del: return del;
    case editorcases::pageDown: return pageDown;
    case editorcases::pageUp: return pageUp;
    case editorcases::ctrlHome: return {VTERM_KEY_HOME, "", VTERM_MOD_CTRL};
    case editorcases::ctrlEnd: return {VTERM_KEY_END, "", VTERM_MOD_CTRL};
    default: return typed(std::string(1, static_cast<char>(key)));
    }
}

// textPos shows in the saved file: X typed where it stands, and the one
// final newline a save adds.
std::string savedWithMarker(const editorcases::KeyCase &c) {
    std::string saved = c.expected;
    saved.insert(static_cast<size_t>(c.textPos), "X");
    if (saved.back() != '\n')
        saved += '\n';
    return saved;
}

// Each table's cases: the cursor after the keys, and textPos shown by a
// marker typed there and saved.
void runKeyCases(const std::vector<editorcases::KeyCase> &cases,
                 const std::function<Terminal &(const std::string &)> &start,
                 const std::string &file) {
    for (const editorcases::KeyCase &c : cases) {
        Terminal &t = start(c.text);
        std::vector<Press> keys;
        for (int key : c.keys)
            keys.push_back(pressOf(key));
        pressAll(t, keys);
        expectCursor(t, c.row, c.col, c.name);
        pressAll(t, {typed("X")});
        saveAsIs(t);
        EXPECT_EQ(readBytes(file), savedWithMarker(c)) << c.name;
        finishDriver(t);
    }
}

TEST_F(EditorScreen, KeysMoveCursorAndTextPos) {
    runKeyCases(
        editorcases::keyCases(), [&](const std::string &text) -> Terminal & { return start(text); },
        file);
}

TEST_F(EditorScreen, KeysStepOverAndEraseWholeCharacters) {
    runKeyCases(
        editorcases::charCases(),
        [&](const std::string &text) -> Terminal & { return start(text); }, file);
}

TEST_F(EditorScreen, TheCursorGoesWhereTheKeysPointAndTheWindowScrollsAtItsEdges) {
    runKeyCases(
        editorcases::cursorCases(),
        [&](const std::string &text) -> Terminal & { return start(text); }, file);
}

// Under screen's description several of these keys are missing, so their
// sequences arrive undecoded; they must type nothing all the same.
constexpr const char *terms[] = {"xterm-256color", "screen"};

TEST_F(EditorScreen, KeysTypeOnlyWhatTheUserTyped) {
    std::vector<Press> functionKeys;
    for (int n = 1; n <= 12; ++n)
        functionKeys.push_back({static_cast<VTermKey>(VTERM_KEY_FUNCTION(n)), ""});
    // Shifted arrows select; the selection tests have them.
    std::vector<Press> modifiedArrows;
    for (VTermKey arrow : {VTERM_KEY_UP, VTERM_KEY_DOWN, VTERM_KEY_LEFT, VTERM_KEY_RIGHT})
        modifiedArrows.push_back({arrow, "", VTERM_MOD_CTRL});
    const struct {
        const char *name;
        std::vector<Press> keys;
        std::string saved; // the file after typing X and saving
    } cases[] = {
        {"F1 to F12", functionKeys, "Xabc\n"},
        {"insert, end, home", {{VTERM_KEY_INS, ""}, endKey, home}, "Xabc\n"},
        {"delete", {del}, "Xbc\n"},
        {"control arrows", modifiedArrows, "Xabc\n"},
        {"esc alone", {{VTERM_KEY_ESCAPE, ""}}, "Xabc\n"},
        {"keypad enter", {{VTERM_KEY_KP_ENTER, ""}}, "\nXabc\n"},
        {"ctrl-a, tab, bytes from 128 up",
         {typed("\x01"), typed("\t"), typed("\xc3\xa9")},
         "\x01\t\xc3\xa9Xabc\n"},
    };
    for (const char *term : terms) {
        for (const auto &c : cases) {
            fixtures::makeFile(file, "abc");
            Launch l = editorOn(file);
            l.term = term;
            Terminal &t = launch(l);
            pressAll(t, c.keys);
            pressAll(t, {typed("X")});
            saveAsIs(t);
            EXPECT_EQ(readBytes(file), c.saved) << term << ": " << c.name;
            finishDriver(t);
        }
    }
}

// An escape sequence ends where its next byte is late: bytes sent after the
// escape delay has run out are keys of their own, while bytes sent at once
// stay one sequence (Esc then a letter is Alt and the letter). Each burst is
// sent once the program has read the one before, waited out the delay and
// come back to its untimed wait for a key.
TEST_F(EditorScreen, BytesAfterTheEscapeDelayAreKeysOfTheirOwn) {
    constexpr int delayMs = 500;
    const struct {
        const char *name;
        std::vector<std::string> bursts; // sent one by one, a pause after each but the last
        std::string saved;               // the file after the bursts and saving
    } cases[] = {
        {"esc [, pause, b", {"\x1b[", "b"}, "babc\n"},
        {"esc O, pause, k", {"\x1bO", "k"}, "kabc\n"},
        {"esc, pause, Ok", {"\x1b", "Ok"}, "Okabc\n"},
        {"parameters, pause, final byte", {"\x1b[1;5", "A"}, "Aabc\n"},
        {"esc [, pause, esc [ A at once", {"\x1b[", "\x1b[Ab"}, "babc\n"},
        {"alt and a letter", {"\x1bx"}, "xabc\n"},
        {"an undecoded sequence at once", {"\x1b[99~"}, "abc\n"},
    };
    for (const auto &c : cases) {
        fixtures::makeFile(file, "abc");
        Launch l = editorOn(file);
        l.env = {{"ESCDELAY", std::to_string(delayMs)}};
        Terminal &t = launch(l);
        for (const std::string &burst : c.bursts)
            t.sendRaw(burst); // back in the untimed key wait: the delay is over
        saveAsIs(t);
        EXPECT_EQ(readBytes(file), c.saved) << c.name;
        finishDriver(t);
    }
}

// Pieces of changing length, so that the reads of a long write end inside
// their sequences: letters, Left, Delete and DEL for the rest, which leave
// nothing, and a "z" after every hundredth.
std::string erasedPieces() {
    std::string keys;
    for (int k = 1; k <= 1000; ++k) {
        const size_t m = static_cast<size_t>(k % 7 + 1);
        keys += std::string(m, 'a') + "\x1bOD\x1b[3~" + std::string(m - 1, '\x7f');
        if (k % 100 == 0)
            keys += "z";
    }
    return keys;
}

// Keys that come in one write, as a paste or fast typing sends them, act as
// they do one by one: returns, Backspace's byte, sequences decoded or
// dropped, sequences that cross the reads of a long write, and the save
// keys after them, which reach the prompt in order.
TEST_F(EditorScreen, KeysInOneWriteActAsTheyDoOneByOne) {
    const struct {
        const char *name;
        std::string keys;
        std::string saved;
    } cases[] = {
        {"text, return, Left, DEL and an undecoded sequence", "ab\rcd\x1bODX\x7f\x1b[99mZ",
         "ab\ncZd\n"},
        {"Left, Delete and DEL across the reads of a long write", erasedPieces(), "zzzzzzzzzz\n"},
        {"the keypad's Enter", "xy\x1bOMz", "xy\nz\n"},
    };
    for (const char *term : terms) {
        for (const auto &c : cases) {
            fixtures::makeFile(file, "");
            Launch l = editorOn(file);
            l.term = term;
            Terminal &t = launch(l);
            t.sendRaw(c.keys + "\x13\r");
            EXPECT_EQ(readBytes(file), c.saved) << term << ": " << c.name << "\n" << t.dump();
            finishDriver(t);
        }
    }
}

// The prompt's keys: moves and undecoded sequences type nothing,
// Backspace erases, the keypad's Enter confirms, bytes of a UTF-8 name
// arrive one by one.
TEST_F(EditorScreen, PromptTypesOnlyWhatTheUserTyped) {
    const std::vector<Press> keys = {
        up,        down,      left,          right,         home,
        endKey,    del,       backspace,     backspace,     backspace,
        backspace, backspace, typed("\xc3"), typed("\xa9"), {VTERM_KEY_KP_ENTER, ""}};
    for (const char *term : terms) {
        fixtures::makeFile(file, "text\n");
        Launch l = editorOn(file);
        l.term = term;
        Terminal &t = launch(l);
        t.ctrl('s');
        pressAll(t, keys);
        EXPECT_EQ(readBytes(dir / "\xc3\xa9"), "text\n") << term << "\n" << t.dump();
        finishDriver(t);
        EXPECT_EQ(fixtures::listNames(dir.path()).size(), 2u) << term;
        unlink((dir / "\xc3\xa9").c_str());
    }
}

TEST_F(EditorScreen, TypingPastTheLastColumnGoesOnAtTheNextRow) {
    Terminal &t = launch(editorOn(file, 24, 19));
    t.sendRaw("12345678");
    expectCursor(t, 2, 1, "eight bytes"); // where the next byte goes
    t.sendRaw("9");
    expectCursor(t, 2, 2, "ninth byte");
    EXPECT_TRUE(rowsAre(t, 6, {"      12345678", "      9"}));
    // The prompt needs 40 columns: on this screen Ctrl-S gives up at once.
    t.ctrl('s');
    EXPECT_TRUE(t.running());
    t.ctrl('c');
    t.ctrl('c');
    finishDriver(t);
}

TEST_F(EditorScreen, PromptOffersThePathAndEnterReplacesTheFile) {
    Terminal &t = start("old\n");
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
    Terminal &t = launch(editorOn(longFile));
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
    Terminal &t = start("keep\n");
    t.sendRaw("abc");
    t.ctrl('s');
    t.sendRaw("zz");
    t.press(VTERM_KEY_ESCAPE); // a lone Esc cancels as Ctrl-C does
    expectCursor(t, 1, 4, "after Esc");
    t.ctrl('s');
    t.sendRaw("zz");
    t.ctrl('c');
    EXPECT_TRUE(t.running());
    expectCursor(t, 1, 4, "after cancel");
    EXPECT_TRUE(rowsAre(t, 6, {"      abckeep"}));
    t.sendRaw("d");
    EXPECT_TRUE(rowsAre(t, 6, {"      abcdkeep"}));
    t.ctrl('c');
    t.ctrl('c'); // the text was changed: the first asks
    EXPECT_EQ(readBytes(file), "keep\n");
    finishDriver(t);
}

TEST_F(EditorScreen, ANameTypedAtThePromptIsSavedThere) {
    Terminal &t = start("text\n");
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
    t.ctrl('c');
    finishDriver(t);
    EXPECT_EQ(fixtures::listNames(dir.path()).size(), 2u);
}

TEST_F(EditorScreen, SavingKeepsTheModeAndWritesThroughALink) {
    fixtures::makeFile(file, "a\n");
    chmod(file.c_str(), 0604);
    fixtures::makeLink("f.txt", dir / "link");
    Terminal &t = launch(editorOn(dir / "link"));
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
    Terminal &t = launch(editorOn("/dev/null"));
    t.sendRaw("gone");
    saveAsIs(t);
    EXPECT_EQ(t.row(1).substr(1, 9), "/dev/null");
    finishDriver(t);
}

TEST_F(EditorScreen, RefusesToSaveOverAFileItCouldNotHoldWhole) {
    Terminal &t = start(std::string("a\0hidden", 8));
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
    Terminal &t = launch(l);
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
    u.ctrl('c');
    finishDriver(u);
}

TEST_F(EditorScreen, ReturnsAtOnceOnAScreenTooSmall) {
    Terminal &t = start("text\n", 9, 40);
    EXPECT_EQ(t.row(2), "");
    EXPECT_EQ(t.row(6), "");
    finishDriver(t);
}

// A full field refuses a byte with the bell and stays as it is, so the
// user knows the Backspaces after it would eat the text.
TEST_F(EditorScreen, AFullPromptFieldRingsTheBellAndStaysAsItIs) {
    Terminal &t = start("x\n");
    t.ctrl('s');
    const size_t room = 4095 - file.size();
    t.sendRaw(std::string(room - 2, 'a') + "bc");
    const std::string full = cellsAt(t, 7, 17, 36);
    EXPECT_EQ(full, std::string(34, 'a') + "bc") << t.dump();
    EXPECT_EQ(t.bells(), 0);
    t.sendRaw("d");
    EXPECT_EQ(t.bells(), 1);
    EXPECT_EQ(cellsAt(t, 7, 17, 36), full) << t.dump();
    t.sendRaw("\x7f");
    EXPECT_EQ(cellsAt(t, 7, 17, 36), std::string(35, 'a') + "b") << t.dump();
    t.ctrl('c');
    t.ctrl('c');
    finishDriver(t);
}

// The file stays as it was; the typed text goes to the recovery file.
TEST_F(EditorScreen, LeavesWithoutSavingWhenTheTerminalHangsUp) {
    fixtures::makeFile(file, "keep\n");
    Launch l = editorOn(file);
    l.ignoreHangup = true;
    Terminal &t = launch(l);
    t.sendRaw("lost");
    t.hangUp();
    EXPECT_EQ(t.waitExit(), 0);
    EXPECT_EQ(readBytes(file), "keep\n");
    EXPECT_EQ(readBytes(file + ".save"), "lostkeep\n");
}

} // namespace

constexpr const char *unsavedQuestion = "unsaved: ^C again quits, ^S saves";

std::string noticeRow(const Terminal &t) {
    return t.row(t.rows() - 1);
}

// Ctrl-C leaves a text as loaded at once; a changed one asks first, and
// only a Ctrl-C read after the question is on the screen leaves: one sent
// together with the first asks again, any other key drops the question.
TEST_F(EditorScreen, CtrlCAsksBeforeDroppingChanges) {
    const struct {
        const char *name;
        std::vector<std::string> sends; // each sent and settled in turn
        bool left;
        std::string notice;
        std::string row; // still editing: row 6 after an "m" typed then
    } cases[] = {
        {"unchanged", {"\x1b[C", "\x03"}, true, "", ""},
        {"changed, once", {"x", "\x03"}, false, unsavedQuestion, "      xmkeep"},
        {"changed, twice", {"x", "\x03", "\x03"}, true, "", ""},
        {"two at once", {"x", "\x03\x03"}, false, unsavedQuestion, "      xmkeep"},
        {"two at once, then one", {"x", "\x03\x03", "\x03"}, true, "", ""},
        {"another key drops it", {"x", "\x03", "y"}, false, "", "      xymkeep"},
        {"asked again after it",
         {"x", "\x03", "y", "\x03"},
         false,
         unsavedQuestion,
         "      xymkeep"},
        {"changed back", {"x", "\x7f", "\x03"}, true, "", ""},
    };
    for (const auto &c : cases) {
        Terminal &t = start("keep\n");
        for (const std::string &bytes : c.sends)
            t.sendRaw(bytes);
        if (!c.left) {
            EXPECT_EQ(noticeRow(t), c.notice) << c.name;
            t.sendRaw("m");
            EXPECT_TRUE(rowsAre(t, 6, {c.row})) << c.name;
            t.ctrl('c');
            t.ctrl('c');
        }
        EXPECT_EQ(readBytes(file), "keep\n") << c.name;
        finishDriver(t); // its key ends the driver only once the editor has ended
    }
}

// Ctrl-O saves as Ctrl-S does and goes on editing with the text and cursor
// as they were; from then on the text counts as unchanged against what was
// saved, and the next prompt offers the name saved to.
TEST_F(EditorScreen, CtrlOSavesAndGoesOnEditing) {
    Terminal &t = start("old\n");
    t.sendRaw("new ");
    t.ctrl('o');
    t.press(VTERM_KEY_ENTER);
    EXPECT_EQ(readBytes(file), "new old\n");
    // The editor stays, its cursor where it was; row 1 tells the name saved to.
    expectScreen(t, R"(
        |
        | )" + file + R"(
        |     ^S - Save | ^C - Quit | <Page Down> - Scroll Down | <Page Up> - Scroll Up
        |
        |
        |
        |      new old
        :          ^
        |
        |
        |
        |
        |
        |
        |
        |
        |
        |
        |
        |
        |
        |
        |
        |
        |saved f.txt, 8 bytes
    )");
    // More typing: Ctrl-C asks again.
    t.sendRaw("more ");
    EXPECT_TRUE(rowsAre(t, 6, {"      new more old"}));
    t.ctrl('c');
    EXPECT_EQ(noticeRow(t), unsavedQuestion);
    // Saved under another name, which then stands for the file: saving
    // there again asks nothing, and the prompt offers it.
    t.ctrl('o');
    for (size_t i = 0; i < std::string("f.txt").size(); ++i)
        t.sendRaw("\x7f");
    t.sendRaw("g.txt");
    t.press(VTERM_KEY_ENTER);
    EXPECT_EQ(readBytes(dir / "g.txt"), "new more old\n");
    t.ctrl('c'); // nothing changed since the save: it leaves at once
    finishDriver(t);
    EXPECT_EQ(readBytes(file), "new old\n");

    Terminal &u = start("old\n");
    u.ctrl('o');
    for (size_t i = 0; i < std::string("f.txt").size(); ++i)
        u.sendRaw("\x7f");
    u.sendRaw("g.txt");
    u.press(VTERM_KEY_ENTER);
    u.sendRaw("z");
    u.ctrl('s');
    const std::string offered =
        (dir / "g.txt").substr((dir / "g.txt").size() > 36 ? (dir / "g.txt").size() - 36 : 0);
    EXPECT_EQ(cellsAt(u, 7, 17, static_cast<int>(offered.size())), offered) << u.dump();
    u.press(VTERM_KEY_ENTER); // the saved file is not another file to ask about
    EXPECT_EQ(readBytes(dir / "g.txt"), "zold\n");
    finishDriver(u);
}

// A hang-up after Ctrl-O keeps no recovery file for the text saved; text
// typed after the save is kept.
TEST_F(EditorScreen, AHangUpAfterCtrlOKeepsOnlyWhatWasNotSaved) {
    for (const bool typedAfter : {false, true}) {
        fixtures::makeFile(file, "keep\n");
        unlink((file + ".save").c_str());
        Launch l = editorOn(file);
        l.ignoreHangup = true;
        Terminal &t = launch(l);
        t.sendRaw("saved ");
        t.ctrl('o');
        t.press(VTERM_KEY_ENTER);
        if (typedAfter)
            t.sendRaw("more ");
        t.hangUp();
        EXPECT_EQ(t.waitExit(), 0);
        EXPECT_EQ(readBytes(file), "saved keep\n");
        struct stat st {};
        EXPECT_EQ(stat((file + ".save").c_str(), &st) == 0, typedAfter);
        if (typedAfter) {
            EXPECT_EQ(readBytes(file + ".save"), "saved more keep\n");
        }
    }
}

// A full text refuses typed bytes and redraws nothing for them, but the
// control keys that are commands act and the window shows what they did:
// Ctrl-K cuts a line, Ctrl-O saves and the prompt's box is drawn over again.
TEST_F(EditorScreen, CommandKeysActOnAFullText) {
    std::string text = "first\nsecond\n";
    while (text.size() + 60 <= 1048575)
        text += std::string(59, 'z') + "\n";
    text += std::string(1048575 - text.size(), 'y');
    Terminal &t = start(text);
    t.sendRaw("a");
    EXPECT_TRUE(rowsAre(t, 6, {"      first", "      second"}));
    t.ctrl('k');
    EXPECT_TRUE(rowsAre(t, 6, {"      second"})) << "the cut line stayed on the screen";
    t.ctrl('o');
    t.press(VTERM_KEY_ENTER);
    EXPECT_TRUE(rowsAre(t, 6, {"      second", "      " + std::string(59, 'z')}))
        << "the prompt's box stayed on the screen";
    EXPECT_EQ(readBytes(file).substr(0, 7), "second\n");
    t.ctrl('c'); // saved: it leaves at once
    finishDriver(t);
}
