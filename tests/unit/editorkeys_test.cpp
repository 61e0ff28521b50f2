// Unit tests of the editor's drawing, screen probes, key handling and
// prompt, on a curses screen whose terminal output goes nowhere.
#include <gtest/gtest.h>

#include <curses.h>
#include <unistd.h>

#include <climits>
#include <clocale>
#include <cstring>
#include <cwchar>
#include <random>
#include <string>
#include <vector>

#include "editorstate.h"
#include "keys.h"
#include "texted.h"

namespace {

constexpr int keyEnd = 360; // KEY_END: not an editor key, so it types its low byte

// One curses screen for the whole test program, 24 by 80, writing to
// /dev/null. Its input is a pipe with no writer, so a key read that finds
// no pushed key sees the terminal gone instead of waiting.
void openDummyScreen() {
    static SCREEN *screen = nullptr;
    if (screen != nullptr)
        return;
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    close(ends[1]);
    dup2(ends[0], STDIN_FILENO);
    close(ends[0]);
    // As the program runs: a UTF-8 locale, where curses assembles bytes
    // from 128 up into characters.
    setlocale(LC_CTYPE, "C.UTF-8");
    FILE *out = fopen("/dev/null", "w");
    screen = newterm("xterm", out, stdin);
    ASSERT_NE(screen, nullptr);
    resize_term(24, 80);
}

// Row of a window as text, from column 0 to its end, blanks included.
std::string rowText(WINDOW *win, int row) {
    std::string text;
    for (int col = 0; col < getmaxx(win); ++col)
        text.push_back(static_cast<char>(mvwinch(win, row, col) & A_CHARTEXT));
    return text;
}

// An editor of the given size with the text, as run has it before its loop.
void startEditor(Editor &ed, const std::string &text, int height = 17, int width = 71) {
    openDummyScreen();
    std::memcpy(ed.textBuffer.get(), text.data(), text.size());
    ed.editWin.reset(newwin(height, width, 5, 5));
    keypad(ed.editWin.get(), TRUE);
    getmaxyx(ed.editWin.get(), ed.editHeight, ed.editWidth);
}

// Runs keys through passes as the key loop does.
void pressKeys(Editor &ed, const std::vector<int> &keys) {
    for (int key : keys) {
        drawPass(ed);
        handleKey(ed, key);
    }
}

class Probes : public ::testing::Test {
  protected:
    void SetUp() override {
        openDummyScreen();
        win.reset(newwin(6, 10, 5, 5));
    }
    void draw(const char *text) {
        std::strncpy(buffer, text, sizeof buffer - 1);
        printFromIndex(win.get(), buffer, 0, 1, 1, 0);
    }
    WindowHandle win;
    char buffer[64] = {};
};

TEST_F(Probes, DrawsEightBytesARowAndStopsBeforeTheLastRow) {
    draw("abcdefgh\nxy\n1234567890123456789");
    EXPECT_EQ(rowText(win.get(), 0), "          ");
    EXPECT_EQ(rowText(win.get(), 1), " abcdefgh ");
    EXPECT_EQ(rowText(win.get(), 2), "          ");
    EXPECT_EQ(rowText(win.get(), 3), " xy       ");
    EXPECT_EQ(rowText(win.get(), 4), " 12345678 ");
    EXPECT_EQ(rowText(win.get(), 5), "          ");
}

TEST_F(Probes, FindLastCharGivesTheColumnAfterTheLastVisibleCell) {
    draw("abc\n\n   \nabcdefgh");
    EXPECT_EQ(findLastChar(win.get(), 1, 10), 4);
    EXPECT_EQ(findLastChar(win.get(), 2, 10), 0);
    EXPECT_EQ(findLastChar(win.get(), 3, 10), 0); // spaces only
    EXPECT_EQ(findLastChar(win.get(), 4, 10), 9);
    EXPECT_EQ(findLastChar(win.get(), 6, 10), 10); // outside the window
}

TEST_F(Probes, IsLastCharTellsWhetherAnythingVisibleFollows) {
    draw("ab  \nabcdefgh");
    EXPECT_TRUE(isLastChar(win.get(), 1, 3, 10)); // spaces of the text follow
    EXPECT_FALSE(isLastChar(win.get(), 1, 2, 10));
    EXPECT_FALSE(isLastChar(win.get(), 2, 8, 10));
    EXPECT_TRUE(isLastChar(win.get(), 2, 9, 10));
    EXPECT_TRUE(isLastChar(win.get(), 2, 40, 10));
    EXPECT_FALSE(isLastChar(win.get(), 9, 1, 10)); // outside the window
}

// printFromIndex as a waddch per byte, the plain statement of the drawing
// for printable ASCII and newlines.
void referenceDraw(WINDOW *win, const char *text, int start) {
    werase(win);
    int height = 0;
    int width = 0;
    getmaxyx(win, height, width);
    int row = 1;
    int col = 1;
    for (const char *p = text + start; *p != '\0' && row < height - 1; ++p) {
        if (wmove(win, row, col) != ERR)
            waddch(win, static_cast<unsigned char>(*p));
        ++col;
        if (*p == '\n') {
            ++row;
            col = 1;
        }
        if (col >= width - 1) {
            col = 1;
            ++row;
            wmove(win, row, 1);
        }
    }
}

TEST(Drawing, GivesTheCellsOfAWaddchPerPrintableByte) {
    openDummyScreen();
    const WindowHandle fast(newwin(9, 23, 5, 5));
    const WindowHandle plain(newwin(9, 23, 5, 5));
    std::mt19937 random(5);
    const std::string bytes = "abc xyz~ \n\n";
    char text[400] = {};
    for (int round = 0; round < 300; ++round) {
        const size_t length = random() % (sizeof text - 1);
        for (size_t i = 0; i < length; ++i)
            text[i] = bytes[random() % bytes.size()];
        text[length] = '\0';
        // A topLine beyond the window fails the last move, so the window's
        // cursor stays where the drawing left it, as it shows when the
        // editor's cursor is below the window.
        printFromIndex(fast.get(), text, 0, 1, 1, 99);
        referenceDraw(plain.get(), text, 0);
        ASSERT_EQ(getcury(fast.get()), getcury(plain.get())) << "round " << round;
        ASSERT_EQ(getcurx(fast.get()), getcurx(plain.get())) << "round " << round;
        for (int row = 0; row < 9; ++row) {
            for (int col = 0; col < 23; ++col)
                ASSERT_EQ(mvwinch(fast.get(), row, col), mvwinch(plain.get(), row, col))
                    << "round " << round << " at " << row << "," << col << " text "
                    << testing::PrintToString(std::string(text));
        }
    }
}

// A window row as the editor draws it, from column 1 for count cells: text
// as UTF-8, a filler as "_", the right half of a wide character as "=", a
// placeholder as its glyph in brackets.
std::string drawnCells(WINDOW *win, int row, int count) {
    std::string out;
    bool rightHalf = false; // the cell before held a wide character
    for (int col = 1; col <= count; ++col) {
        cchar_t cell;
        wchar_t wide[CCHARW_MAX + 1] = {};
        attr_t attrs = 0;
        short pair = 0;
        if (mvwin_wch(win, row, col, &cell) == ERR ||
            getcchar(&cell, wide, &attrs, &pair, nullptr) == ERR)
            return out + "<unread>";
        char utf[MB_LEN_MAX] = {};
        std::mbstate_t state{};
        const size_t len = std::wcrtomb(utf, wide[0], &state);
        const std::string ch(utf, len == static_cast<size_t>(-1) ? 0 : len);
        if (rightHalf)
            out += "=";
        else if ((attrs & A_REVERSE) != 0)
            out += "[" + ch + "]";
        else if ((attrs & A_BOLD) != 0 && ch == " ")
            out += "_";
        else
            out += ch;
        rightHalf = !rightHalf && wcwidth(wide[0]) == 2;
    }
    return out;
}

// Each byte takes one cell: a character drawn as itself in its first cell
// (two for a wide one), fillers after; every other byte a placeholder.
// Nothing spills into the next cell, and the probes read what is drawn.
TEST_F(Probes, DrawEveryByteInItsOwnCell) {
    struct Case {
        const char *what;
        const char *text;
        std::string row1;
        std::string row2;
        int lastOfRow1; // findLastChar of row 1
    };
    const Case cases[] = {
        {"composed accents", "caf\xc3\xa9 cr\xc3\xa8me", "caf\xc3\xa9_ cr", "\xc3\xa8_me    ", 9},
        {"ends in an accent", "caf\xc3\xa9\nx", "caf\xc3\xa9_   ", "x       ", 6},
        {"wide characters", "\xe6\x97\xa5\xe6\x9c\xac", "\xe6\x97\xa5=_\xe6\x9c\xac=_  ",
         "        ", 7},
        {"invalid bytes", "\xe9t\xe9\xff", "[?]t[?][?]    ", "        ", 5},
        {"tab and controls", "a\tb\x1b[2J\r", "a[>]b[[][2J[M]", "        ", 9},
        {"wide character at the last column", "abcdefg\xe6\x97\xa5x", "abcdefg[?]", "[?][?]x     ",
         9},
        {"combining mark", "e\xcc\x81", "e[.][.]     ", "        ", 4},
    };
    for (const Case &c : cases) {
        draw(c.text);
        EXPECT_EQ(drawnCells(win.get(), 1, 8), c.row1) << c.what;
        EXPECT_EQ(drawnCells(win.get(), 2, 8), c.row2) << c.what;
        EXPECT_EQ(findLastChar(win.get(), 1, 10), c.lastOfRow1) << c.what;
        std::memset(buffer, 0, sizeof buffer);
    }
}

struct KeyCase {
    const char *name;
    std::string text;
    std::vector<int> keys;
    std::string expected; // text after the keys
    int row;
    int col;
    int textPos;
    int topLine = 0;
};

void checkCase(Editor &ed, const KeyCase &c) {
    EXPECT_EQ(std::string(ed.textBuffer.get()), c.expected) << c.name;
    EXPECT_EQ(ed.cursorRow, c.row) << c.name;
    EXPECT_EQ(ed.cursorCol, c.col) << c.name;
    EXPECT_EQ(ed.textPos, c.textPos) << c.name;
    EXPECT_EQ(ed.topLine, c.topLine) << c.name;
    EXPECT_FALSE(isEditorDone(ed)) << c.name;
}

std::string numberedLines(int count) {
    std::string text;
    for (int i = 0; i < count; ++i)
        text += "l" + std::to_string(i) + "\n";
    return text;
}

TEST(EditorKeys, MoveTheCursorAndTextPosByTheirOwnArithmetic) {
    const int down = keyDown;
    const int bs = keyBackspace;
    const std::string lines = numberedLines(30);
    std::vector<int> toRow15(14, down);
    const KeyCase cases[] = {
        {"type into empty", "", {'a'}, "a", 1, 2, 1},
        {"right enter", "abc", {keyRight, keyEnter}, "a\nbc", 2, 1, 2},
        {"join lines", "ab\ncd", {down, bs}, "abcd", 1, 3, 2},
        {"join after spaces", "ab  \ncd", {down, bs}, "ab  cd", 1, 5, 4},
        {"left to line end", "ab\ncd", {down, keyLeft}, "ab\ncd", 1, 3, 2},
        {"left after one byte", "a\ncd", {down, keyLeft}, "a\ncd", 1, 1, 1},
        {"join after one byte", "a\ncd", {down, bs}, "acd", 1, 2, 1},
        {"left after empty lines", "x\n\n\ncd", {down, down, down, keyLeft}, "x\n\n\ncd", 3, 1, 3},
        {"join after empty lines", "x\n\n\ncd", {down, down, down, bs}, "x\n\ncd", 3, 2, 3},
        {"down on one line", "ab", {down}, "ab", 1, 1, 0},
        {"down before final newline", "abc\n", {down}, "abc\n", 1, 1, 0},
        {"down over empty line", "abc\n\n", {down, down}, "abc\n\n", 3, 1, 5},
        {"up to first line", "ab\ncd", {down, keyUp}, "ab\ncd", 1, 1, 0},
        {"up lands after", "ab\ncd\nef", {down, down, keyUp}, "ab\ncd\nef", 2, 1, 4},
        {"page down at top", "ab\ncd\nef", {keyPageDown}, "ab\ncd\nef", 1, 1, 3, 1},
        {"page down row 2", "ab\ncd\nef", {down, keyPageDown}, "ab\ncd\nef", 1, 1, 3, 1},
        {"page down then up", "ab\ncd\nef", {down, keyPageDown, keyPageUp}, "ab\ncd\nef", 2, 1, 3},
        {"delete inside", "abc", {keyRight, keyDelete}, "ac", 1, 2, 1},
        {"delete at end", "abc", {keyRight, keyRight, keyRight, keyDelete}, "abc", 1, 4, 3},
        {"end types h", "abc", {keyEnd}, "habc", 1, 2, 1},
        {"ctrl-g and ctrl-h erase", "abc", {keyRight, keyRight, keyCtrlG, keyCtrlH}, "c", 1, 1, 0},
        {"tab types 9", "", {'\t'}, "\t", 1, 2, 1},
        {"right at end", "ab", {keyRight, keyRight, keyRight}, "ab", 1, 3, 2},
        {"home", "abc", {keyRight, keyRight, keyHome}, "abc", 1, 1, 0},
        // Page Down's walk runs past a text with no newline; textPos stops at its end.
        {"page down past end", "ab", {keyPageDown}, "ab", 1, 1, 2, 1},
        // Keys that carry no byte insert nothing.
        {"no byte keys", "ab", {0, 256, 512, KEY_RESIZE, ERR}, "ab", 1, 1, 0},
    };
    for (const KeyCase &c : cases) {
        Editor ed;
        startEditor(ed, c.text);
        pressKeys(ed, c.keys);
        checkCase(ed, c);
    }
    // The last text row of a 24 by 80 screen is 15: Down and Enter stop there.
    Editor ed;
    startEditor(ed, lines);
    pressKeys(ed, toRow15);
    checkCase(ed, {"row 15", lines, {}, lines, 15, 1, 46});
    pressKeys(ed, {down, keyEnter});
    checkCase(ed, {"down, enter on row 15", lines, {}, lines, 15, 1, 46});
    pressKeys(ed, {keyPageUp});
    checkCase(ed, {"page up on row 15", lines, {}, lines, 14, 1, 42});
}

TEST(EditorKeys, WrapTypingAtTheLastColumnToColumnTwo) {
    Editor ed;
    startEditor(ed, "", 17, 10);
    pressKeys(ed, std::vector<int>(8, 'x'));
    checkCase(ed, {"eight", "", {}, "xxxxxxxx", 1, 9, 8});
    pressKeys(ed, {'y'});
    checkCase(ed, {"ninth", "", {}, "xxxxxxxxy", 2, 2, 9});
    drawPass(ed);
    EXPECT_EQ(rowText(ed.editWin.get(), 2), " y        ");
}

TEST(EditorKeys, KeepTextPosInsideTheText) {
    struct Start {
        const char *name;
        std::string text;
        int row;
        int col;
        int textPos;
        int key;
        std::string expected;
        int textPosAfter;
    };
    // States the arithmetic reaches when column and textPos disagree.
    const Start cases[] = {
        {"backspace below 0", "ab", 1, 3, 0, keyBackspace, "ab", 0},
        {"left below 0", "ab", 1, 3, 0, keyLeft, "ab", 0},
        {"home below 0", "ab", 1, 5, 2, keyHome, "ab", 0},
        {"home from column 0", "ab", 1, 0, 2, keyHome, "ab", 2},
        {"page up below 0", "abcdefgh\n", 2, 1, 3, keyPageUp, "abcdefgh\n", 0},
    };
    for (const Start &c : cases) {
        Editor ed;
        startEditor(ed, c.text, c.key == keyPageUp ? 4 : 17, c.key == keyPageUp ? 11 : 71);
        ed.cursorRow = c.row;
        ed.cursorCol = c.col;
        ed.textPos = c.textPos;
        pressKeys(ed, {c.key});
        EXPECT_EQ(std::string(ed.textBuffer.get()), c.expected) << c.name;
        EXPECT_EQ(ed.textPos, c.textPosAfter) << c.name;
    }
}

TEST(EditorKeys, RefuseToGrowAFullText) {
    Editor ed;
    const std::string full(textCapacity - 1, 'f');
    startEditor(ed, full);
    pressKeys(ed, {'a', keyEnter, '\t'});
    EXPECT_EQ(textLength(ed.textBuffer.get()), textCapacity - 1);
    EXPECT_EQ(ed.textBuffer[0], 'f');
    EXPECT_EQ(ed.cursorRow, 1);
    EXPECT_EQ(ed.cursorCol, 1);
    EXPECT_EQ(ed.textPos, 0);
    pressKeys(ed, {keyDelete, 'a'});
    EXPECT_EQ(textLength(ed.textBuffer.get()), textCapacity - 1);
    EXPECT_EQ(ed.textBuffer[0], 'a');
}

TEST(EditorKeys, EndOnCtrlCAndWhenTheTerminalIsGone) {
    for (int key : {int{keyCtrlC}, int{keyGone}}) {
        Editor ed;
        startEditor(ed, "abc");
        pressKeys(ed, {key});
        EXPECT_TRUE(isEditorDone(ed));
        EXPECT_STREQ(ed.textBuffer.get(), "abc");
    }
}

TEST(EditorKeys, StatusRowsShowThePositionAndTheProbeByte) {
    Editor ed;
    startEditor(ed, "ab\ncd");
    pressKeys(ed, {keyRight});
    drawPass(ed);
    EXPECT_EQ(rowText(stdscr, 1).substr(0, 6), " 1,2  ");
    EXPECT_EQ(rowText(stdscr, 3).substr(0, 3), " c ");
}

// Pushes keys so that the prompt reads them in this order.
void pushKeys(const std::vector<int> &keys) {
    openDummyScreen();
    for (auto key = keys.rbegin(); key != keys.rend(); ++key)
        ASSERT_NE(ungetch(*key), ERR);
}

TEST(SaveLocPrompt, ReturnsTheFieldOnEnterAndTheMarkerOnCtrlC) {
    struct Case {
        const char *name;
        const char *initial;
        std::vector<int> keys;
        const char *result; // nullptr: the cancel marker itself
    };
    const std::string longPath(5000, 'p');
    const char dollars[] = "$$$"; // a copy, not the marker
    const Case cases[] = {
        {"ctrl-c first", "/tmp/f", {keyCtrlC}, nullptr},
        {"ctrl-c after typing", "/tmp/f", {'x', 'y', keyCtrlC}, nullptr},
        {"enter keeps prefill", "/tmp/f", {keyEnter}, "/tmp/f"},
        {"enter on empty", cancelMarker, {keyEnter}, ""},
        {"copy of marker is empty", dollars, {'a', keyEnter}, "a"},
        {"erase on empty", cancelMarker, {keyDel, keyEnter}, ""},
        {"erase prefill", "abc", {keyDel, keyDel, keyEnter}, "a"},
        {"erase past empty", "abc", {keyDel, keyDel, keyDel, keyDel, 'z', keyEnter}, "z"},
        {"ctrl-h is typed", "", {keyCtrlH, keyEnter}, "\b"},
        {"escape bytes typed", "", {27, '[', 'A', '\t', keyEnter}, "\x1b[A\t"},
        {"typed marker is a name", cancelMarker, {'$', '$', '$', keyEnter}, "$$$"},
        {"no byte keys", "", {0, 256, KEY_RESIZE, 'q', keyEnter}, "q"},
        {"low byte decides", "", {'a' + 256, keyEnter + 256}, "a"},
    };
    for (const Case &c : cases) {
        pushKeys(c.keys);
        const char *result = getSaveLoc(71, 17, c.initial);
        if (c.result == nullptr) {
            EXPECT_EQ(result, cancelMarker) << c.name;
            continue;
        }
        ASSERT_NE(result, cancelMarker) << c.name;
        EXPECT_STREQ(result, c.result) << c.name;
        delete[] result;
    }
}

TEST(SaveLocPrompt, HoldsALongPathWholeAndIgnoresBytesPastItsCapacity) {
    const std::string path = "/" + std::string(4093, 'd') + "x";
    pushKeys({keyEnter});
    const char *result = getSaveLoc(71, 17, path.c_str());
    ASSERT_NE(result, cancelMarker);
    EXPECT_EQ(std::string(result), path);
    delete[] result;
    pushKeys({'y', keyDel, keyEnter});
    result = getSaveLoc(71, 17, (path + "overflow").c_str());
    ASSERT_NE(result, cancelMarker);
    EXPECT_EQ(std::string(result), path.substr(0, path.size() - 1));
    delete[] result;
}

TEST(SaveLocPrompt, CancelsWhenTheTerminalIsGoneOrTheScreenTooSmall) {
    openDummyScreen();
    EXPECT_EQ(getSaveLoc(71, 17, "/tmp/f"), cancelMarker); // no key will come
    resize_term(7, 80);
    pushKeys({keyEnter});
    EXPECT_EQ(getSaveLoc(71, 17, "/tmp/f"), cancelMarker);
    EXPECT_EQ(getch(), keyEnter); // not read: the prompt never opened
    resize_term(24, 80);
}

} // namespace
