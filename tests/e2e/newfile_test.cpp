// Screen tests of Ctrl-N: a name asked for in the save prompt, the editor
// opened on it in the directory shown, and what the browser shows after.

#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "browser.h"
#include "fixtures.h"
#include "harness.h"

namespace {

using e2e::Launch;
using e2e::Terminal;
using fixtures::TempDir;

constexpr const char *editorHelp =
    "     ^S - Save | ^C - Quit | <Page Down> - Scroll Down | <Page Up> - Scroll Up";

bool showsEditor(const Terminal &t) {
    return t.row(2).rfind(editorHelp, 0) == 0;
}

// The prompt's box at 80x24: "Save to?" on screen row 5 from column 16.
bool showsPrompt(const Terminal &t) {
    std::string text;
    for (int c = 16; c < 24; ++c)
        text += t.cell(5, c).text;
    return text == "Save to?";
}

// The text of count cells of a screen row from col on.
std::string cellsAt(const Terminal &t, int row, int col, int count) {
    std::string text;
    for (int c = col; c < col + count; ++c)
        text += t.cell(row, c).text;
    return text;
}

class NewFile : public ::testing::Test {
  protected:
    Terminal &start(const char *termName = "xterm-256color") {
        fixtures::makeFile(dir / "alpha.txt", "alpha text\n");
        Launch l;
        l.args = {dir.path()};
        l.term = termName;
        term = std::make_unique<Terminal>(l);
        term->settle();
        return *term;
    }
    TempDir dir;
    std::unique_ptr<Terminal> term;
};

// Every frame row but the listing's first is empty, and that one holds name.
void expectFrameListsOnly(const Terminal &t, const std::string &name) {
    EXPECT_EQ(browser::frameText(t, 1), "     " + name) << t.dump();
    for (int r = 2; r < browser::frameHeight(t); ++r) {
        EXPECT_EQ(browser::frameText(t, r), "") << "frame row " << r << "\n" << t.dump();
    }
}

TEST_F(NewFile, ConfirmedOpensTheEditorOnTheNameInTheDirectoryShown) {
    Terminal &t = start();
    const std::vector<int> coloursBefore = browser::backgrounds(t);
    t.ctrl('n');
    ASSERT_TRUE(showsPrompt(t)) << t.dump();
    EXPECT_EQ(cellsAt(t, 7, 17, 10), std::string(10, ' ')) << "the field opens empty\n" << t.dump();
    t.type("new.txt");
    t.press(VTERM_KEY_ENTER);
    ASSERT_TRUE(showsEditor(t)) << t.dump();
    EXPECT_EQ(t.row(6), "");
    t.type("fresh");
    t.press(VTERM_KEY_ENTER);
    t.type("second line of it");
    t.ctrl('s');
    const std::string path = dir / "new.txt";
    EXPECT_EQ(cellsAt(t, 7, 17, static_cast<int>(path.size())), path) << t.dump();
    t.press(VTERM_KEY_ENTER);
    EXPECT_EQ(fixtures::readBytes(dir / "new.txt"), "fresh\nsecond line of it\n");
    // Back in the browser the frame shows the listing again, not what the
    // editor left there; the page is not read again yet and the help rows
    // are not redrawn.
    expectFrameListsOnly(t, "alpha.txt");
    EXPECT_TRUE(showsEditor(t));
    EXPECT_EQ(t.row(0), " " + dir.path() + "/");
    EXPECT_FALSE(t.cursor().visible);
    // Nothing of the save prompt's box is left standing above the frame.
    EXPECT_EQ(browser::aboveNoticeRow(t, browser::backgrounds(t)),
              browser::aboveNoticeRow(t, coloursBefore))
        << e2e::saveScreen(t);
    EXPECT_EQ(t.row(t.rows() - 1), "saved new.txt, 24 bytes");
    // Ctrl-V with nothing pending reads the directory again.
    t.ctrl('v');
    EXPECT_GE(browser::listedIndex(t, "new.txt"), 0) << t.dump();
    EXPECT_GE(browser::listedIndex(t, "alpha.txt"), 0) << t.dump();
}

// Ctrl-C cancels, and so does a lone Esc.
TEST_F(NewFile, CancelledChangesNothing) {
    Terminal &t = start();
    t.type("x"); // the first key takes the start-up notice away
    const std::string before = t.dump();
    const std::vector<int> coloursBefore = browser::backgrounds(t);
    t.ctrl('n');
    ASSERT_TRUE(showsPrompt(t)) << t.dump();
    t.type("never");
    t.press(VTERM_KEY_ESCAPE);
    EXPECT_EQ(t.dump(), before);
    t.ctrl('n');
    t.type("never");
    t.ctrl('c');
    EXPECT_EQ(t.dump(), before);
    // The prompt's box is not left standing over the frame in its own colours.
    EXPECT_EQ(browser::backgrounds(t), coloursBefore) << e2e::saveScreen(t);
    EXPECT_EQ(fixtures::listNames(dir.path()), std::vector<std::string>{"alpha.txt"});
    t.ctrl('v');
    EXPECT_EQ(t.row(t.rows() - 1), "nothing copied yet");
    t.press(VTERM_KEY_DOWN); // the next key takes the notice away
    EXPECT_EQ(t.dump(), before);
}

TEST_F(NewFile, AnExistingNameOpensThatFile) {
    Terminal &t = start();
    t.ctrl('n');
    t.type("alpha.txt");
    t.press(VTERM_KEY_ENTER);
    ASSERT_TRUE(showsEditor(t)) << t.dump();
    EXPECT_EQ(t.row(6), "      alpha text");
    t.ctrl('c');
    EXPECT_EQ(fixtures::readBytes(dir / "alpha.txt"), "alpha text\n");
    expectFrameListsOnly(t, "alpha.txt");
}

// An empty name leaves the path as the directory itself; the editor opens
// on it with no text, and leaving it changes nothing.
TEST_F(NewFile, AnEmptyNameOpensTheEditorOnTheDirectory) {
    Terminal &t = start();
    t.ctrl('n');
    t.press(VTERM_KEY_ENTER);
    ASSERT_TRUE(showsEditor(t)) << t.dump();
    EXPECT_EQ(t.row(6), "");
    t.ctrl('c');
    EXPECT_TRUE(t.running());
    EXPECT_EQ(fixtures::listNames(dir.path()), std::vector<std::string>{"alpha.txt"});
    expectFrameListsOnly(t, "alpha.txt");
    t.press(VTERM_KEY_ENTER);
    EXPECT_EQ(t.row(0), " " + dir / "alpha.txt");
}

// Moves and the sequences that screen's description does not decode
// type nothing into the name; Backspace erases, the keypad's Enter
// confirms, and a UTF-8 name arrives byte by byte.
TEST_F(NewFile, TheNameHoldsOnlyWhatTheUserTyped) {
    for (const char *termName : {"xterm-256color", "screen"}) {
        Terminal &t = start(termName);
        t.ctrl('n');
        ASSERT_TRUE(showsPrompt(t)) << termName << "\n" << t.dump();
        t.type("ab");
        for (VTermKey key : {VTERM_KEY_UP, VTERM_KEY_DOWN, VTERM_KEY_LEFT, VTERM_KEY_RIGHT,
                             VTERM_KEY_HOME, VTERM_KEY_END, VTERM_KEY_DEL, VTERM_KEY_BACKSPACE})
            t.press(key);
        t.sendRaw("\xc3");
        t.sendRaw("\xa9");
        t.press(VTERM_KEY_KP_ENTER);
        ASSERT_TRUE(showsEditor(t)) << termName << "\n" << t.dump();
        t.type("z");
        t.ctrl('s');
        t.press(VTERM_KEY_ENTER);
        EXPECT_EQ(fixtures::readBytes(dir / "a\xc3\xa9"), "z\n") << termName;
        EXPECT_EQ(fixtures::listNames(dir.path()).size(), 2u) << termName;
        unlink((dir / "a\xc3\xa9").c_str());
    }
}

} // namespace
