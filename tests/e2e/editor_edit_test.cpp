// Screen tests of the editor's editing keys, run through the test driver:
// undo and redo, find and replace, select, cut, copy and paste, go to a
// line. Each case gives the file, the keys, the text rows and cursor they
// leave, the notice, and the file saved after them.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "browser.h"
#include "editorpress.h"
#include "fixtures.h"
#include "harness.h"
#include "terminal/geometry.h"

namespace {

using e2e::Launch;
using e2e::rowsAre;
using e2e::Terminal;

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
// A Press holds either a key code with empty text, or VTERM_KEY_NONE with the raw bytes to send; a
// modifier may follow, as in the Shift arrows below.
const Press esc{VTERM_KEY_ESCAPE, ""};
const Press shiftLeft{VTERM_KEY_LEFT, "", VTERM_MOD_SHIFT};
const Press shiftRight{VTERM_KEY_RIGHT, "", VTERM_MOD_SHIFT};
const Press shiftDown{VTERM_KEY_DOWN, "", VTERM_MOD_SHIFT};
// Control keys are sent as the byte a terminal gives for them, the letter's ASCII code with its
// upper bits cleared: Z is 0x5a, so Ctrl-Z is 0x1a. The same rule makes redo Ctrl-Y, cut Ctrl-K
// and copy Ctrl-T.
const Press undo{VTERM_KEY_NONE, "\x1a"};
const Press redo{VTERM_KEY_NONE, "\x19"};
const Press cut{VTERM_KEY_NONE, "\x0b"};
const Press copy{VTERM_KEY_NONE, "\x14"};
// Alt-6 is an escape byte followed by the digit, both in one Press. The literal stays in two
// pieces because a hex escape takes in every hex digit after it: "\x1b6" would be read as the
// single value 0x1b6, which does not fit a char.
const Press altSix{VTERM_KEY_NONE, "\x1b"
                                   "6"};
// Ctrl-U by the same rule as above.
const Press paste{VTERM_KEY_NONE, "\x15"};
// Ctrl-^: the caret is 0x5e, which leaves 0x1e.
const Press mark{VTERM_KEY_NONE, "\x1e"};
// Ctrl-F and a pattern (none: an empty Enter).
std::vector<Press> find(const std::string &pattern) {
    std::vector<Press> keys{typed("\x06")};
    // With no pattern the typing step is left out altogether, so the prompt gets Enter straight
    // after Ctrl-F.
    if (!pattern.empty())
        keys.push_back(typed(pattern));
    keys.push_back(enter);
    return keys;
}
// Ctrl-R, the pattern (empty: an empty Enter) and the replacement.
std::vector<Press> replace(const std::string &pattern, const std::string &with) {
    std::vector<Press> keys{typed("\x12")};
    if (!pattern.empty())
        keys.push_back(typed(pattern));
    // This Enter ends the pattern and the one at the end ends the replacement. Both are sent even
    // when the texts are empty, so replace("cat ", "") is Ctrl-R, "cat ", Enter, Enter.
    keys.push_back(enter);
    if (!with.empty())
        keys.push_back(typed(with));
    keys.push_back(enter);
    return keys;
}
// Ctrl-L, the line and Enter. The line is a string and not a number so that cases can also enter
// "$" or a text that is no number.
std::vector<Press> goTo(const std::string &line) {
    return {typed("\x0c"), typed(line), enter};
}
// n must not be negative: the cast would turn it into a huge count.
std::vector<Press> times(int n, const Press &p) {
    return std::vector<Press>(static_cast<size_t>(n), p);
}
// Flattens several key lists into one, in order, so that a case can mix the lists from find,
// replace, goTo and times with single keys, which go in braces of their own: join({goTo("30"),
// {undo}}).
std::vector<Press> join(std::initializer_list<std::vector<Press>> parts) {
    std::vector<Press> all;
    for (const auto &p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

// The lines "l0" to "l<count - 1>", each ended by a newline.
std::string numberedLines(int count) {
    std::string text;
    for (int i = 0; i < count; ++i)
        text += "l" + std::to_string(i) + "\n";
    return text;
}

// The text rows as the screen shows them: the window's text from column 6.
std::vector<std::string> shown(std::initializer_list<const char *> lines) {
    // An empty string stands for a blank screen row and gets no indent: the expected row is "",
    // not six spaces.
    std::vector<std::string> rows;
    for (const char *line : lines)
        rows.push_back(*line != '\0' ? std::string("      ") + line : "");
    return rows;
}
// Both ends are included, so numberedRows(0, 14) gives 15 rows. They carry the same six-space
// indent as the rows from shown.
std::vector<std::string> numberedRows(int first, int last) {
    std::vector<std::string> rows;
    for (int i = first; i <= last; ++i)
        rows.push_back("      l" + std::to_string(i));
    return rows;
}

struct EditCase {
    const char *name;
    std::string text;              // the file at the start
    std::vector<Press> keys;       // pressed in turn, each settled
    std::vector<std::string> rows; // screen rows from the first text row on
    // Both count from 1 at the first text cell, so 1, 1 is the start of the text. In plain ASCII
    // the column is the byte offset in the line plus one: after "xyz" is typed at the start of a
    // line it is 4.
    int row, col;                  // the cursor in the window after them
    std::string notice;            // the notice row after them
    std::string saved;             // the file after Ctrl-S
};

// Screen rows count from 0, hence 23 and not 24.
constexpr int noticeRow = 23; // the last row of a 24-row screen

class EditorEditing : public ::testing::Test {
  protected:
    // Writes the file before the launch, as the driver gets its path as an argument. The reference
    // returned is good until the next call, which replaces the Terminal held in term.
    Terminal &start(const std::string &text) {
        fixtures::makeFile(file, text);
        Launch l;
        l.program = EDITOR_DRIVER;
        l.args = {file};
        term = std::make_unique<Terminal>(l);
        term->settle();
        return *term;
    }
    // Needs a running terminal: term is null until start, or the test itself, has set it.
    void press(const std::vector<Press> &keys) { pressAll(*term, keys); }
    // The case's keys, then its rows, cursor and notice; then a save and
    // the file it leaves; then the driver's end.
    void runCase(const EditCase &c) {
        // Puts the case's name on failures reported inside the helpers too, where the line number
        // alone would not tell which case of the loop was running.
        SCOPED_TRACE(c.name);
        Terminal &t = start(c.text);
        // The screen is checked between these keys and the save, because Ctrl-S and its Enter are
        // keys as well and could change the cursor and the notice that the case describes.
        press(c.keys);
        EXPECT_TRUE(rowsAre(t, frameTop + 1, c.rows)) << c.name;
        EXPECT_EQ(t.cursor().row, frameTop + c.row) << c.name << "\n" << t.dump();
        EXPECT_EQ(t.cursor().col, frameLeft + c.col) << c.name << "\n" << t.dump();
        EXPECT_EQ(t.row(noticeRow), c.notice) << c.name;
        t.ctrl('s');
        t.press(VTERM_KEY_ENTER);
        // Read after the Enter that follows Ctrl-S, since the save is not complete before it.
        EXPECT_EQ(fixtures::readBytes(file), c.saved) << c.name;
        // The q comes after the save has been confirmed; sent to an open editor it would be one
        // more typed letter.
        t.sendRaw("q");
        EXPECT_EQ(t.waitExit(), 0);
    }
    // The order of these members matters: file is built from dir, so dir has to come before it,
    // and term, declared last, is destroyed first, while the directory object still exists.
    fixtures::TempDir dir;
    std::string file = dir / "f.txt";
    std::unique_ptr<Terminal> term;
};

// Shows where one change ends and the next begins. With "abcd", two Rights put the cursor at
// column 3, Backspace takes the b (column 2) and Delete takes the c, leaving "ad". One undo gives
// back "acd" at column 2, the second "abcd" at column 3. Typing in one run is undone as a whole,
// while a cursor move between two letters splits them into two changes.
TEST_F(EditorEditing, UndoAndRedo) {
    const EditCase cases[] = {
        {"a run of typing is one change",
         "ab\n",
         {typed("xyz"), undo},
         shown({"ab", ""}),
         1,
         1,
         "",
         "ab\n"},
        {"redo types it again",
         "ab\n",
         {typed("xyz"), undo, redo},
         shown({"xyzab", ""}),
         1,
         4,
         "",
         "xyzab\n"},
        {"a move ends the run",
         "ab\n",
         {typed("x"), right, typed("y"), undo},
         shown({"xab", ""}),
         1,
         3,
         "",
         "xab\n"},
        {"an Enter is a change of its own",
         "ab\n",
         {right, enter, typed("c"), undo, undo},
         shown({"ab", ""}),
         1,
         2,
         "",
         "ab\n"},
        {"Backspace and Delete, each one change, back in turn",
         "abcd\n",
         {right, right, backspace, del, undo},
         shown({"acd", ""}),
         1,
         2,
         "",
         "acd\n"},
        {"both undone",
         "abcd\n",
         {right, right, backspace, del, undo, undo},
         shown({"abcd", ""}),
         1,
         3,
         "",
         "abcd\n"},
        {"down to the text as loaded and no further",
         "ab\n",
         {typed("x"), right, typed("y"), undo, undo, undo},
         shown({"ab", ""}),
         1,
         1,
         "nothing to undo",
         "ab\n"},
        {"a new change drops what could be redone",
         "ab\n",
         {typed("x"), undo, typed("y"), redo},
         shown({"yab", ""}),
         1,
         2,
         "nothing to redo",
         "yab\n"},
        {"a cut",
         "l1\nl2\nl3\n",
         {cut, undo},
         shown({"l1", "l2", "l3", ""}),
         1,
         1,
         "",
         "l1\nl2\nl3\n"},
        {"a paste",
         "l1\nl2\nl3\n",
         {cut, paste, paste, undo},
         shown({"l1", "l2", "l3", ""}),
         2,
         1,
         "",
         "l1\nl2\nl3\n"},
        {"past a save, which keeps the history: the text is changed again",
         "ab\n",
         {typed("x"), typed("\x0f"), enter, undo, typed("\x03")},
         shown({"ab", ""}),
         1,
         1,
         "unsaved: ^C again quits, ^S saves",
         "ab\n"},
        {"a paste redone",
         "l1\nl2\nl3\n",
         {cut, paste, paste, undo, redo},
         shown({"l1", "l1", "l2", "l3", ""}),
         3,
         1,
         "",
         "l1\nl1\nl2\nl3\n"},
        {"the cursor goes back to the change, scrolled to show it", numberedLines(40),
         join({{right, typed("x")}, goTo("30"), {undo}}), numberedRows(0, 14), 1, 2, "",
         numberedLines(40)},
    };
    // Each case launches a program of its own, so no undo history, last pattern or cut text passes
    // from one to the next. The checks are EXPECTs, so a case that fails does not stop those after
    // it.
    for (const EditCase &c : cases)
        runCase(c);
}

// The search begins after the cursor. From 1, 1 "beta" is found at 2, 1, then at 3, 7 behind the
// six bytes of "alpha ", and a third search wraps to 2, 1 with a notice. For the same reason
// "alpha" goes to row 3 and not to the match under the cursor.
TEST_F(EditorEditing, Find) {
    const std::string text = "alpha\nbeta\nalpha beta\n";
    // The last case shows how far a find scrolls: l35 ends up on the last of the 15 text rows,
    // below l21 to l34. Compare the go-to cases, where the line lands in the middle.
    const EditCase cases[] = {
        {"forward to the next match", text, find("beta"), shown({"alpha", "beta", "alpha beta"}), 2,
         1, "", text},
        {"the first match after the cursor, not at it", text, find("alpha"),
         shown({"alpha", "beta", "alpha beta"}), 3, 1, "", text},
        {"an empty Enter finds the last pattern again", text, join({find("beta"), find("")}),
         shown({"alpha", "beta", "alpha beta"}), 3, 7, "", text},
        {"past the end it wraps to the first match", text, join({find("beta"), find(""), find("")}),
         shown({"alpha", "beta", "alpha beta"}), 2, 1, "search wrapped", text},
        {"none", text, find("gamma"), shown({"alpha", "beta", "alpha beta"}), 1, 1,
         "Not found: gamma", text},
        {"a capital letter makes the case count", text, find("Beta"),
         shown({"alpha", "beta", "alpha beta"}), 1, 1, "Not found: Beta", text},
        {"lower case matches either", "x\nBETA\n", find("beta"), shown({"x", "BETA"}), 2, 1, "",
         "x\nBETA\n"},
        {"scrolled so the match shows", numberedLines(40), find("l35"), numberedRows(21, 35), 15, 1,
         "", numberedLines(40)},
    };
    for (const EditCase &c : cases)
        runCase(c);
}

// Replacing covers the whole text, also what lies before the cursor. "aaaaa" has matches for "aa"
// at offsets 0 and 2, and the fifth a is left over, hence "bba" and a count of 2.
TEST_F(EditorEditing, ReplaceEveryMatch) {
    const std::string text = "cat dog cat\ncat\n";
    // In "aXbXc" four Rights put the cursor on the c, offset 4. Both replacements before it add a
    // byte, so the c moves to offset 6, column 7. The pattern "cat " ends in a space and matches
    // once, as the other two cats stand at the end of a line.
    const EditCase cases[] = {
        {"every match, left to right", text, replace("cat", "bird"),
         shown({"bird dog bird", "bird"}), 1, 1, "replaced 3", "bird dog bird\nbird\n"},
        {"one change for undo", text, join({replace("cat", "bird"), {undo}}),
         shown({"cat dog cat", "cat"}), 1, 1, "", text},
        {"and redo", text, join({replace("cat", "bird"), {undo, redo}}),
         shown({"bird dog bird", "bird"}), 1, 1, "", "bird dog bird\nbird\n"},
        {"never overlapping", "aaaaa\n", replace("aa", "b"), shown({"bba"}), 1, 1, "replaced 2",
         "bba\n"},
        {"the cursor stays on its byte", "aXbXc\n", join({times(4, right), replace("X", "YY")}),
         shown({"aYYbYYc"}), 1, 7, "replaced 2", "aYYbYYc\n"},
        {"with nothing", text, replace("cat ", ""), shown({"dog cat", "cat"}), 1, 1, "replaced 1",
         "dog cat\ncat\n"},
        {"an empty pattern takes the last one", text, join({find("dog"), replace("", "cow")}),
         shown({"cat cow cat", "cat"}), 1, 5, "replaced 1", "cat cow cat\ncat\n"},
        {"none", text, replace("owl", "x"), shown({"cat dog cat", "cat"}), 1, 1, "Not found: owl",
         text},
    };
    for (const EditCase &c : cases)
        runCase(c);
}

// A selection runs from where it began up to the cursor, without the byte under the cursor at its
// far end. From column 5 of "one two" two Shift-Lefts take the e and the space, which leaves
// "ontwo" with the cursor at column 3. Shift-Down from column 1 takes the line with its newline.
TEST_F(EditorEditing, SelectCutCopyAndPaste) {
    const std::string text = "one two\nthree\n";
    // That a selection was dropped is seen from what Ctrl-K does next: it takes the whole line, so
    // "three" alone remains. Two cuts in a row gather both lines and one paste brings both back;
    // with a Right between them the paste brings back just "three". After Alt-6 the cursor stays
    // at column 4, and the paste adds three bytes there, giving column 7.
    const EditCase cases[] = {
        {"Shift-Right selects, Ctrl-K cuts",
         text,
         {shiftRight, shiftRight, shiftRight, cut},
         shown({" two", "three"}),
         1,
         1,
         "",
         " two\nthree\n"},
        {"Shift-Left selects back", text, join({times(4, right), times(2, shiftLeft), {cut}}),
         shown({"ontwo", "three"}), 1, 3, "", "ontwo\nthree\n"},
        {"Shift-Down selects to the row below",
         text,
         {shiftDown, cut},
         shown({"three"}),
         1,
         1,
         "",
         "three\n"},
        {"the mark, then moves, select",
         text,
         {right, mark, right, right, cut},
         shown({"o two", "three"}),
         1,
         2,
         "",
         "o two\nthree\n"},
        {"a lone Esc drops the mark",
         text,
         {mark, right, right, esc, cut},
         shown({"three"}),
         1,
         1,
         "",
         "three\n"},
        {"a second Ctrl-^ drops it",
         text,
         {mark, right, mark, cut},
         shown({"three"}),
         1,
         1,
         "",
         "three\n"},
        {"a plain move drops a Shift selection",
         text,
         {shiftRight, shiftRight, right, cut},
         shown({"three"}),
         1,
         1,
         "",
         "three\n"},
        {"nothing selected: Ctrl-K cuts the line",
         text,
         {cut},
         shown({"three"}),
         1,
         1,
         "",
         "three\n"},
        {"Ctrl-K again adds the next line to the cut",
         text,
         {cut, cut, paste},
         shown({"one two", "three"}),
         3,
         1,
         "",
         text},
        {"another key between starts a new cut",
         text,
         {cut, right, cut, paste},
         shown({"three"}),
         2,
         1,
         "",
         "three\n"},
        {"Ctrl-T copies the line",
         text,
         {copy, paste},
         shown({"one two", "one two", "three"}),
         2,
         1,
         "",
         "one two\none two\nthree\n"},
        {"Alt-6 copies the selection",
         text,
         {shiftRight, shiftRight, shiftRight, altSix, paste},
         shown({"oneone two", "three"}),
         1,
         7,
         "",
         "oneone two\nthree\n"},
        {"a selection over a tab and a space",
         "a\t b\n",
         {shiftRight, shiftRight, shiftRight, cut},
         shown({"b"}),
         1,
         1,
         "",
         "b\n"},
        {"a paste with nothing cut does nothing",
         text,
         {paste},
         shown({"one two", "three"}),
         1,
         1,
         "",
         text},
    };
    for (const EditCase &c : cases)
        runCase(c);
}

// The selection is drawn in a colour pair of its own, and only over the
// selected bytes; the probes still see the row as it is, so Delete at the
// end of a selected row's text acts as without a selection.
TEST_F(EditorEditing, SelectionIsDrawnInItsOwnColours) {
    Terminal &t = start("a\t b\nnext\n");
    press({shiftRight, shiftRight, shiftRight});
    // The first column of text lies one to the right of frameLeft, as the first text row lies one
    // below frameTop.
    const int text = frameLeft + 1;
    // The three cells are the a, the tab, which takes a single column here, and the space.
    for (int col = 0; col < 3; ++col) {
        // Black on white in the terminal's palette: 7 is white and 0 is black.
        EXPECT_EQ(t.cell(frameTop + 1, text + col).bg, 7) << col << "\n" << t.dump();
        EXPECT_EQ(t.cell(frameTop + 1, text + col).fg, 0) << col;
    }
    EXPECT_EQ(t.cell(frameTop + 1, text + 3).bg, 0) << "b is not selected";
    // The row below must keep its background, which shows that the colour does not run on past the
    // selected bytes.
    EXPECT_EQ(t.cell(frameTop + 2, text).bg, 0);
    press({esc});
    EXPECT_EQ(t.cell(frameTop + 1, text).bg, 0) << "the mark dropped";
    // Nothing was changed, so a single Ctrl-C is enough to leave the editor before the q.
    t.ctrl('c');
    t.sendRaw("q");
    EXPECT_EQ(t.waitExit(), 0);
}

TEST_F(EditorEditing, GoToLine) {
    const std::string text = numberedLines(40);
    const EditCase cases[] = {
        {"a line in the window's middle", text, goTo("20"), numberedRows(12, 26), 8, 1, "", text},
        {"near the start, from the top", text, goTo("3"), numberedRows(0, 14), 3, 1, "", text},
        {"past the end: the last line", text, goTo("999"), numberedRows(32, 39), 8, 1, "", text},
        {"$: the last line", text, goTo("$"), numberedRows(32, 39), 8, 1, "", text},
        {"not a number", text, goTo("x1"), numberedRows(0, 14), 1, 1, "not a line number: x1",
         text},
    };
    for (const EditCase &c : cases)
        runCase(c);
}

// The one last pattern of the program's run: found in the viewer, it is
// what an empty Enter at the editor's "Find:" looks for.
TEST_F(EditorEditing, FindsThePatternLastFoundInTheViewer) {
    fixtures::makeFile(file, "one\ntwo\nthree two\n");
    term = std::make_unique<Terminal>(browser::at({file}));
    Terminal &t = *term;
    t.settle();
    t.type("v");
    t.type("/");
    t.type("two");
    t.press(VTERM_KEY_ENTER);
    // Leaves the viewer, so that the keys after it go to the browser.
    t.press(VTERM_KEY_LEFT);
    browser::open(t, "f.txt");
    t.type("e");
    press(find(""));
    // Row 2 holds the first "two" after the start of the text. Without a pattern carried over from
    // the viewer the empty Enter would have nothing to look for.
    EXPECT_EQ(t.cursor().row, frameTop + 2) << t.dump();
    EXPECT_EQ(t.cursor().col, frameLeft + 1) << t.dump();
    t.ctrl('c');
    t.type("q");
    EXPECT_EQ(t.waitExit(), 0);
}

// Where the terminal has no colours the selection is underlined, a tab's
// placeholder and a space among it; the rest of the screen is as without it.
TEST_F(EditorEditing, SelectionIsUnderlinedWithoutColours) {
    fixtures::makeFile(file, "a\t b\nnext\n");
    Launch l;
    l.program = EDITOR_DRIVER;
    l.args = {file};
    // Has to be set before the launch, which is why this test builds its Launch itself instead of
    // calling start.
    l.term = "xterm-mono";
    term = std::make_unique<Terminal>(l);
    Terminal &t = *term;
    t.settle();
    press({mark, right, right, right});
    // The row that begins with a colon gives the attributes of the text row above it: u under the
    // a and the space, and a question mark under the tab's placeholder, whose two attributes are
    // checked cell by cell below. The caret is under the b, where the three Rights leave the
    // cursor; the b itself is not selected.
    e2e::expectScreen(t, R"(
        |
        | 1,3
        |     ^S - Save | ^C - Quit | <Page Down> - Scroll Down | <Page Up> - Scroll Up
        | n
        |
        |
        |      a> b
        :      u?u^
        |      next
    )");
    // The tab's placeholder keeps its reverse video and is underlined too.
    EXPECT_TRUE(t.cell(frameTop + 1, frameLeft + 2).underline);
    EXPECT_TRUE(t.cell(frameTop + 1, frameLeft + 2).reverse);
    t.ctrl('c');
    t.sendRaw("q");
    EXPECT_EQ(t.waitExit(), 0);
}

// The cut text lasts for the program's run: cut in one file, pasted into another.
TEST_F(EditorEditing, PastesTextCutInAnotherFile) {
    fixtures::makeFile(file, "moved\nstays\n");
    const std::string other = dir / "g.txt";
    fixtures::makeFile(other, "end\n");
    term = std::make_unique<Terminal>(browser::at({file}));
    Terminal &t = *term;
    t.settle();
    t.type("e");
    // Takes the whole line "moved" with its newline, since nothing is selected.
    press({cut});
    t.ctrl('c');
    t.ctrl('c'); // the second, after the question
    browser::open(t, "g.txt");
    t.type("e");
    press({paste});
    t.ctrl('s');
    t.press(VTERM_KEY_ENTER);
    EXPECT_EQ(fixtures::readBytes(other), "moved\nend\n") << t.dump();
    // The first file keeps its line because its editor was left without saving; the cut text
    // outlives the discarded change.
    EXPECT_EQ(fixtures::readBytes(file), "moved\nstays\n");
    t.type("q");
    EXPECT_EQ(t.waitExit(), 0);
}

} // namespace
