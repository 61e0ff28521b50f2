// Unit tests of the editor's drawing, screen probes, key handling and
// prompt, on a curses screen whose terminal output goes nowhere.
#include <gtest/gtest.h>

#include <curses.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <cwchar>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "dummyscreen.h"
#include "editor/editor.h"
#include "editor/state.h"
#include "editorkeycases.h"
#include "terminal/display.h"
#include "terminal/geometry.h"
#include "terminal/keys.h"
#include "terminal/prompt.h"

namespace {

constexpr int keyEnd = 360; // KEY_END: not an editor key
// The editor's window on the dummy screen of 24 by 80.
constexpr int windowRows = frameRows(24);
constexpr int windowCols = frameCols(80);

using fixtures::openDummyScreen;

// Row of a window as text, from column 0 to its end, blanks included.
std::string rowText(WINDOW *win, int row) {
    std::string text;
    for (int col = 0; col < getmaxx(win); ++col)
        text.push_back(static_cast<char>(mvwinch(win, row, col) & A_CHARTEXT));
    return text;
}

// An editor of the given size with the text, as run has it before its loop.
void startEditor(Editor &ed, const std::string &text, int height = windowRows,
                 int width = windowCols) {
    openDummyScreen();
    std::memcpy(ed.textBuffer.get(), text.data(), text.size());
    noteTextSize(ed);
    ed.loadedText = text;
    ed.editWin.reset(newwin(height, width, frameTop, frameLeft));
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
        win.reset(newwin(6, 10, frameTop, frameLeft));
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
    const WindowHandle fast(newwin(9, 23, frameTop, frameLeft));
    const WindowHandle plain(newwin(9, 23, frameTop, frameLeft));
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

// The viewer's wrapped lines of printable ASCII, drawn straight into the
// cells, against a waddnstr per row: the same characters, attributes and
// colour pairs under a coloured background, with and without attributes of
// the window's own, and the same cursor.
TEST(Drawing, GivesViewerLinesTheCellsOfWaddnstr) {
    openDummyScreen();
    start_color();
    init_pair(1, COLOR_BLACK, COLOR_CYAN);
    init_pair(2, COLOR_RED, COLOR_WHITE);
    const attr_t ownAttrs[] = {A_NORMAL, A_BOLD, A_BOLD | COLOR_PAIR(2), A_UNDERLINE};
    std::mt19937 random(7);
    const std::string bytes = "ab ~ Z  {}";
    for (const attr_t own : ownAttrs) {
        const WindowHandle fast(newwin(9, 23, frameTop, frameLeft));
        const WindowHandle plain(newwin(9, 23, frameTop, frameLeft));
        for (WINDOW *win : {fast.get(), plain.get()}) {
            wbkgd(win, COLOR_PAIR(1) | ' ');
            wattrset(win, own);
        }
        for (int round = 0; round < 50; ++round) {
            std::string line;
            for (size_t i = random() % 150; i > 0; --i)
                line.push_back(bytes[random() % bytes.size()]);
            const int width = 15 + static_cast<int>(random() % 8); // up to the window's edge
            werase(fast.get());
            werase(plain.get());
            drawWrapped(fast.get(), 1, 7, 1, width, line.data(), line.size());
            for (size_t at = 0, row = 1; at < line.size() && row <= 7; at += width, ++row) {
                wmove(plain.get(), static_cast<int>(row), 1);
                waddnstr(plain.get(), line.data() + at,
                         static_cast<int>(std::min(line.size() - at, static_cast<size_t>(width))));
            }
            ASSERT_EQ(getcury(fast.get()), getcury(plain.get())) << "round " << round;
            ASSERT_EQ(getcurx(fast.get()), getcurx(plain.get())) << "round " << round;
            for (int row = 0; row < 9; ++row) {
                for (int col = 0; col < 23; ++col) {
                    cchar_t a;
                    cchar_t b;
                    mvwin_wch(fast.get(), row, col, &a);
                    mvwin_wch(plain.get(), row, col, &b);
                    wchar_t ta[CCHARW_MAX + 1] = {};
                    wchar_t tb[CCHARW_MAX + 1] = {};
                    attr_t aa = 0;
                    attr_t ab = 0;
                    short pa = 0;
                    short pb = 0;
                    getcchar(&a, ta, &aa, &pa, nullptr);
                    getcchar(&b, tb, &ab, &pb, nullptr);
                    ASSERT_TRUE(std::wcscmp(ta, tb) == 0 && aa == ab && pa == pb)
                        << "round " << round << " at " << row << "," << col << " line " << line;
                }
            }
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

using editorcases::KeyCase;

void checkCase(Editor &ed, const KeyCase &c) {
    EXPECT_EQ(std::string(ed.textBuffer.get()), c.expected) << c.name;
    EXPECT_EQ(ed.cursorRow, c.row) << c.name;
    EXPECT_EQ(ed.cursorCol, c.col) << c.name;
    EXPECT_EQ(ed.textPos, c.textPos) << c.name;
    EXPECT_EQ(ed.topLine, c.topLine) << c.name;
    EXPECT_FALSE(isEditorDone(ed)) << c.name;
}

// The curses code of a shared case's key.
int cursesKey(int key) {
    switch (key) {
    case editorcases::right: return keyRight;
    case editorcases::left: return keyLeft;
    case editorcases::up: return keyUp;
    case editorcases::down: return keyDown;
    case editorcases::home: return keyHome;
    case editorcases::end: return keyEnd;
    case editorcases::enter: return keyEnter;
    case editorcases::backspace: return keyBackspace;
    case editorcases::del: return keyDelete;
    case editorcases::pageDown: return keyPageDown;
    case editorcases::pageUp: return keyPageUp;
    case editorcases::ctrlHome: return keyCtrlHome;
    case editorcases::ctrlEnd: return keyCtrlEnd;
    default: return key;
    }
}

TEST(EditorKeys, MoveTheCursorAndTextPosByTheirOwnArithmetic) {
    std::vector<KeyCase> cases = editorcases::keyCases();
    for (const auto &more : {editorcases::charCases(), editorcases::cursorCases()})
        cases.insert(cases.end(), more.begin(), more.end());
    // Keys that carry no byte insert nothing; no terminal sends them.
    cases.push_back({"no byte keys", "ab", {0, 256, 512, KEY_RESIZE, ERR}, "ab", 1, 1, 0});
    // Curses' codes for keys the editor does not use type nothing, nor does
    // Esc; every other byte types itself; the keypad's Enter is Enter.
    const KeyCase codeCases[] = {
        {"function keys", "ab", {KEY_F(1), KEY_F(5), KEY_F(12), KEY_F(24)}, "ab", 1, 1, 0},
        {"insert and back tab", "ab", {KEY_IC, KEY_BTAB}, "ab", 1, 1, 0},
        {"shifted arrows move as the arrows",
         "ab",
         {KEY_SLEFT, KEY_SRIGHT, KEY_SR, KEY_SF},
         "ab",
         1,
         2,
         1},
        {"code above any key", "ab", {KEY_MAX + 20, 0x1234}, "ab", 1, 1, 0},
        {"esc", "ab", {keyEscape}, "ab", 1, 1, 0},
        {"keypad enter", "ab", {keyRight, keyPadEnter}, "a\nb", 2, 1, 2},
        {"ctrl-a and a high byte", "", {1, 0xe9}, "\x01\xe9", 1, 3, 2},
    };
    cases.insert(cases.end(), std::begin(codeCases), std::end(codeCases));
    for (const KeyCase &c : cases) {
        Editor ed;
        startEditor(ed, c.text);
        std::vector<int> keys;
        for (int key : c.keys)
            keys.push_back(cursesKey(key));
        pressKeys(ed, keys);
        checkCase(ed, c);
    }
    // The last text row of a 24 by 80 screen is 15: Down and Enter scroll there.
    const std::string lines = editorcases::numberedLines(30);
    Editor ed;
    startEditor(ed, lines);
    pressKeys(ed, std::vector<int>(14, keyDown));
    checkCase(ed, {"row 15", lines, {}, lines, 15, 1, 46});
    pressKeys(ed, {keyDown, keyEnter});
    std::string opened = lines;
    opened.insert(50, "\n");
    checkCase(ed, {"down, enter on row 15", lines, {}, opened, 15, 1, 51, 2});
}

TEST(EditorKeys, TypingAtTheLastColumnGoesOnAtTheNextRow) {
    Editor ed;
    startEditor(ed, "", 17, 10);
    pressKeys(ed, std::vector<int>(8, 'x'));
    checkCase(ed, {"eight", "", {}, "xxxxxxxx", 2, 1, 8});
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
        {"home from column 0", "ab", 1, 0, 2, keyHome, "ab", 0},
        {"page up below 0", "abcdefgh\n", 2, 1, 3, keyPageUp, "abcdefgh\n", 3},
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

// The browser takes its screen back after every run, so every way out of
// run leaves curses: a screen too small to edit in as well as a quit.
TEST(EditorRun, LeavesCursesWhenTheScreenIsTooSmallToEditIn) {
    openDummyScreen();
    resize_term(minEditorRows - 1, 80);
    refresh(); // curses taken back, as the browser's next update does
    ASSERT_FALSE(isendwin());
    run("");
    EXPECT_TRUE(isendwin());
    resize_term(24, 80);
}

// Pushes keys so that the prompt reads them in this order.
void pushKeys(const std::vector<int> &keys) {
    openDummyScreen();
    for (auto key = keys.rbegin(); key != keys.rend(); ++key)
        ASSERT_NE(ungetch(*key), ERR);
}

// The save-location prompt as the editor and Ctrl-N ask it: the field
// filled with the initial text, asked again after a new size. The text
// confirmed, or nullopt when the ask ended otherwise (cancelled, no room,
// the terminal gone).
std::optional<std::string> askForName(const char *initialText) {
    PromptField field;
    fillField(field, initialText);
    PromptEnd end = askSaveLoc(windowCols, windowRows, field);
    while (end == PromptEnd::resized)
        end = askSaveLoc(windowCols, windowRows, field);
    if (end != PromptEnd::confirmed)
        return std::nullopt;
    return std::string(field.text.get(), static_cast<size_t>(field.length));
}

TEST(SaveLocPrompt, ReturnsTheFieldOnEnterAndTheMarkerOnCtrlC) {
    struct Case {
        const char *name;
        const char *initial;
        std::vector<int> keys;
        const char *result; // nullptr: the ask cancelled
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
        {"undecoded sequence dropped", "", {27, '[', '9', ';', '2', '~', '\t', keyEnter}, "\t"},
        {"lone esc dropped", "ab", {27, 'x', 27, keyEnter}, "abx"},
        {"decoded keys type nothing",
         "ab",
         {keyLeft, keyHome, keyDelete, keyEnd, KEY_F(1), keyEnter},
         "ab"},
        {"backspace code erases", "ab", {keyBackspace, keyEnter}, "a"},
        {"keypad enter confirms", "ab", {'c', keyPadEnter}, "abc"},
        {"typed marker is a name", cancelMarker, {'$', '$', '$', keyEnter}, "$$$"},
        {"no byte keys", "", {0, 256, KEY_RESIZE, 'q', keyEnter}, "q"},
        {"curses codes are not bytes", "", {'a' + 256, keyEnter + 256, keyEnter}, ""},
    };
    for (const Case &c : cases) {
        pushKeys(c.keys);
        const std::optional<std::string> result = askForName(c.initial);
        if (c.result == nullptr) {
            EXPECT_FALSE(result.has_value()) << c.name;
            continue;
        }
        ASSERT_TRUE(result.has_value()) << c.name;
        EXPECT_EQ(*result, c.result) << c.name;
    }
}

TEST(SaveLocPrompt, HoldsALongPathWholeAndIgnoresBytesPastItsCapacity) {
    const std::string path = "/" + std::string(4093, 'd') + "x";
    pushKeys({keyEnter});
    std::optional<std::string> result = askForName(path.c_str());
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(*result, path);
    pushKeys({'y', keyDel, keyEnter});
    result = askForName((path + "overflow").c_str());
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(*result, path.substr(0, path.size() - 1));
}

TEST(SaveLocPrompt, CancelsWhenTheTerminalIsGoneOrTheScreenTooSmall) {
    openDummyScreen();
    EXPECT_FALSE(askForName("/tmp/f").has_value()); // no key will come
    resize_term(7, 80);
    pushKeys({keyEnter});
    EXPECT_FALSE(askForName("/tmp/f").has_value());
    EXPECT_EQ(getch(), keyEnter); // not read: the prompt never opened
    resize_term(24, 80);
}

} // namespace
