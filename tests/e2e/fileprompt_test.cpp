// Screen tests of the edit/view question: its text and place, the letters it
// takes, what a path that does not exist allows, and the way back to the
// file's directory after the editor.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "browser.h"
#include "fixtures.h"
#include "harness.h"

namespace {

using browser::frameText;
using e2e::Launch;
using e2e::Terminal;
using fixtures::TempDir;

using browser::asksQuestion;
using browser::question;
using browser::questionRow;
constexpr int questionScreenRow = frameTop + questionRow;
constexpr int questionScreenColumn = frameLeft + browser::questionColumn;

Launch on(const std::string &path) {
    Launch l;
    l.args = {path};
    return l;
}

// Every frame row but the question's is empty.
void expectOnlyQuestion(const Terminal &t) {
    for (int r = 0; r < browser::frameHeight(t); ++r) {
        if (r != questionRow) {
            EXPECT_EQ(frameText(t, r), "") << "frame row " << r << "\n" << t.dump();
        }
    }
}

TEST(FilePrompt, AsksAtFrameRowFiveColumnFive) {
    TempDir dir;
    fixtures::makeFile(dir / "notes.txt", "first line\n");
    // Started on the file, and reached by Enter from its directory.
    for (const bool fromListing : {false, true}) {
        SCOPED_TRACE(fromListing ? "chosen in the listing" : "named on the command line");
        Terminal t(on(fromListing ? dir.path() : dir / "notes.txt"));
        t.settle();
        if (fromListing) {
            ASSERT_NO_FATAL_FAILURE(browser::open(t, "notes.txt"));
            EXPECT_EQ(t.row(0), " " + dir / "notes.txt");
        }
        EXPECT_EQ(t.row(questionScreenRow), std::string(questionScreenColumn, ' ') + question)
            << t.dump();
        // The text ends in one space, drawn in the frame's colours.
        const int end = questionScreenColumn + 42;
        EXPECT_EQ(t.cell(questionScreenRow, end).text, " ");
        EXPECT_EQ(t.cell(questionScreenRow, end).bg, 6);
        expectOnlyQuestion(t);
        EXPECT_EQ(t.row(3), "");
    }
}

// Where one row does not hold the question from column 5, it takes two,
// the letters to type whole on the second, and every other frame row stays
// empty; "v" still answers it.
TEST(FilePrompt, ANarrowFrameShowsTheQuestionOnTwoRows) {
    TempDir dir;
    fixtures::makeFile(dir / "notes.txt", "first line\n");
    const struct {
        int rows;
        int cols;
        int firstRow; // frame row of the first of the two
        int column;   // frame column of both
    } cases[] = {{13, 40, 4, 3}, {24, 50, 5, 5}, {14, 56, 5, 5}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.cols) + "x" + std::to_string(c.rows));
        Launch l = on(dir / "notes.txt");
        l.rows = c.rows;
        l.cols = c.cols;
        Terminal t(l);
        t.settle();
        EXPECT_EQ(frameText(t, c.firstRow, c.column), "Do you want to") << t.dump();
        EXPECT_EQ(frameText(t, c.firstRow + 1, c.column), "(e)dit or (v)iew this file?")
            << t.dump();
        for (int r = 0; r < browser::frameHeight(t); ++r) {
            if (r != c.firstRow && r != c.firstRow + 1) {
                EXPECT_EQ(frameText(t, r), "") << "frame row " << r << "\n" << t.dump();
            }
        }
        t.type("v");
        EXPECT_EQ(browser::viewerRows(t)[0], "first line") << t.dump();
    }
}

TEST(FilePrompt, IgnoresEveryKeyButTheLetters) {
    TempDir dir;
    fixtures::makeFile(dir / "notes.txt", "first line\nsecond line\n");
    Terminal t(on(dir / "notes.txt"));
    t.settle();
    const std::string before = t.dump();
    t.type("qQEVx 1");
    for (const VTermKey key : {VTERM_KEY_DOWN, VTERM_KEY_UP, VTERM_KEY_RIGHT, VTERM_KEY_PAGEDOWN,
                               VTERM_KEY_PAGEUP, VTERM_KEY_ENTER})
        t.press(key);
    for (const char letter : {'d', 'n', 'p', 'v'})
        t.ctrl(letter);
    ASSERT_TRUE(t.running()) << "a key at the question ended the program";
    EXPECT_EQ(t.dump(), before);
    EXPECT_EQ(t.cell(frameTop + 1, frameLeft + 1).bg, 6)
        << "Ctrl-D changed the theme at the question";
    t.type("v");
    EXPECT_EQ(t.row(3), "Line 1");
    EXPECT_EQ(frameText(t, 1, 1), "first line");
    EXPECT_EQ(frameText(t, 2, 1), "second line");
    EXPECT_FALSE(asksQuestion(t));
}

// A lone Esc (once the escape delay has passed) and Left leave the question
// for the listing of the file's directory, from its top, as Left leaves the
// viewer: whether the program started on the file or it was chosen in the
// listing, and for a path that does not exist.
TEST(FilePrompt, EscAndLeftGoBackToTheListing) {
    TempDir dir;
    fixtures::makeFile(dir / "notes.txt", "first line\n");
    fixtures::makeFile(dir / "other.txt");
    struct Case {
        const char *what;
        VTermKey key;
        bool fromListing;
        const char *name; // asked about
    };
    const Case cases[] = {
        {"Esc, started on the file", VTERM_KEY_ESCAPE, false, "notes.txt"},
        {"Left, started on the file", VTERM_KEY_LEFT, false, "notes.txt"},
        {"Esc, chosen in the listing", VTERM_KEY_ESCAPE, true, "notes.txt"},
        {"Left, chosen in the listing", VTERM_KEY_LEFT, true, "notes.txt"},
        {"Esc, a path that does not exist", VTERM_KEY_ESCAPE, false, "new.txt"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Terminal t(on(c.fromListing ? dir.path() : dir / c.name));
        t.settle();
        if (c.fromListing) {
            ASSERT_NO_FATAL_FAILURE(browser::open(t, c.name));
        }
        ASSERT_TRUE(asksQuestion(t)) << t.dump();
        t.press(c.key);
        EXPECT_FALSE(asksQuestion(t)) << t.dump();
        EXPECT_EQ(t.row(0), browser::pathLine(dir.path() + "/"));
        EXPECT_EQ(browser::shownNames(t), browser::topOfListing(dir.path())) << t.dump();
        EXPECT_EQ(browser::highlightedIndex(t), 0);
        EXPECT_EQ(t.row(3), "");
        // The listing takes keys again: the file asks anew.
        ASSERT_NO_FATAL_FAILURE(browser::open(t, "notes.txt"));
        EXPECT_TRUE(asksQuestion(t)) << t.dump();
    }
}

TEST(FilePrompt, AMissingPathCannotBeViewed) {
    TempDir dir;
    Terminal t(on(dir / "new.txt"));
    t.settle();
    ASSERT_TRUE(asksQuestion(t)) << t.dump();
    t.type("v");
    t.type("V");
    EXPECT_TRUE(asksQuestion(t)) << t.dump();
    EXPECT_EQ(t.row(3), "") << "the viewer ran for a path that does not exist";
    EXPECT_TRUE(t.running());
}

constexpr const char *editorHelp =
    "     ^S - Save | ^C - Quit | <Page Down> - Scroll Down | <Page Up> - Scroll Up";

// The editor runs: its help row stands on screen row 2.
bool showsEditor(const Terminal &t) {
    return t.row(2).rfind(editorHelp, 0) == 0;
}

// The browser's help rows as start-up draws them, read off a fresh screen,
// and the background colours of that screen.
struct StartUpScreen {
    std::vector<std::string> helpRows;
    std::vector<int> backgrounds;
};
StartUpScreen startUpScreen(const std::string &dir) {
    Terminal t(on(dir));
    t.settle();
    return {{t.row(1), t.row(2)}, browser::backgrounds(t)};
}

// After "e", the editor runs on the file; once it ends, the same pass takes
// the browser to the file's directory and redraws the help rows, and the
// next pass lists it before a key is read: the listing is on screen while
// the program waits.
TEST(FilePrompt, AnswerEEditsThenListsTheFilesDirectory) {
    TempDir dir;
    fixtures::makeFile(dir / "notes.txt", "first line\n");
    fixtures::makeFile(dir / "other.txt", "other\n");
    const StartUpScreen fresh = startUpScreen(dir.path());
    const std::vector<std::string> &helpRows = fresh.helpRows;
    ASSERT_EQ(helpRows[0].substr(0, 27), "                 <Up Arrow>");
    for (const bool save : {true, false}) {
        SCOPED_TRACE(save ? "saved with Ctrl-S" : "left with Ctrl-C");
        fixtures::makeFile(dir / "notes.txt", "first line\n");
        Terminal t(on(dir.path()));
        t.settle();
        ASSERT_NO_FATAL_FAILURE(browser::open(t, "notes.txt"));
        t.type("e");
        ASSERT_TRUE(showsEditor(t)) << t.dump();
        // Nothing of the browser's longer help rows stays beside the editor's.
        EXPECT_EQ(t.row(1), "");
        EXPECT_EQ(t.row(2), editorHelp);
        EXPECT_EQ(t.row(6), "      first line");
        t.type("X");
        if (save) {
            t.ctrl('s');
            t.press(VTERM_KEY_ENTER);
        } else {
            t.ctrl('c');
            t.ctrl('c'); // the first asks: the text was changed
        }
        EXPECT_EQ(fixtures::readBytes(dir / "notes.txt"), save ? "Xfirst line\n" : "first line\n");
        EXPECT_EQ(t.row(0), " " + dir.path() + "/");
        EXPECT_EQ(t.row(1), helpRows[0]);
        EXPECT_EQ(t.row(2), helpRows[1]);
        EXPECT_EQ(t.row(3), "");
        EXPECT_GE(browser::listedIndex(t, "notes.txt"), 0) << t.dump();
        EXPECT_GE(browser::listedIndex(t, "other.txt"), 0) << t.dump();
        EXPECT_EQ(browser::highlightedIndex(t), 0);
        EXPECT_FALSE(t.cursor().visible);
        // Nothing of the editor or its save prompt is left in other colours;
        // the last row tells of the save until the next key.
        EXPECT_EQ(browser::aboveNoticeRow(t, browser::backgrounds(t)),
                  browser::aboveNoticeRow(t, fresh.backgrounds))
            << e2e::saveScreen(t);
        EXPECT_EQ(t.row(t.rows() - 1), save ? "saved notes.txt, 12 bytes" : "");
        // The next view of the file starts at its first line.
        ASSERT_NO_FATAL_FAILURE(browser::open(t, "notes.txt"));
        t.type("v");
        EXPECT_EQ(t.row(3), "Line 1");
        EXPECT_EQ(frameText(t, 1, 1), save ? "Xfirst line" : "first line");
    }
}

// A path that does not exist can be edited, and saving creates it.
TEST(FilePrompt, AMissingPathIsCreatedByTheEditor) {
    TempDir dir;
    Terminal t(on(dir / "new.txt"));
    t.settle();
    t.type("v");
    t.type("e");
    ASSERT_TRUE(showsEditor(t)) << t.dump();
    EXPECT_EQ(t.row(6), "");
    t.type("hello");
    t.ctrl('s');
    t.press(VTERM_KEY_ENTER);
    EXPECT_EQ(fixtures::readBytes(dir / "new.txt"), "hello\n");
    EXPECT_EQ(t.row(0), " " + dir.path() + "/");
    EXPECT_EQ(browser::listedIndex(t, "new.txt"), 0) << t.dump();
    EXPECT_EQ(browser::highlightedIndex(t), 0);
    EXPECT_EQ(t.row(1).substr(0, 27), "                 <Up Arrow>");
}

// A terminal description that binds two keys whose codes end in the bytes
// of "e" (357) and "v" (374), so that the question can be seen to read keys
// by the rule every loop reads them by: a key that is no typed byte answers
// nothing, whatever its code ends in.
class QuestionKeys : public ::testing::Test {
  protected:
    void SetUp() override {
        fixtures::makeFile(terminfo / "lowbyte.src",
                           "dirpad-lowbyte|xterm with two rare keys bound,\n"
                           "\tkcmd=\\E[901~, krpl=\\E[902~, use=xterm-256color,\n");
        const e2e::Run r =
            e2e::runPlain("/usr/bin/tic", {"-o", terminfo.path(), terminfo / "lowbyte.src"});
        ASSERT_EQ(r.status, 0) << r.err;
    }
    // Starts on a file holding text and answers the question with the bytes
    // a terminal sends for one key.
    Terminal &answer(const std::string &text, const char *bytes) {
        fixtures::makeFile(dir / "notes.txt", text);
        Launch l = on(dir / "notes.txt");
        l.term = "dirpad-lowbyte";
        l.env = {{"TERMINFO", terminfo.path()}};
        term = std::make_unique<Terminal>(l);
        term->settle();
        EXPECT_TRUE(asksQuestion(*term)) << term->dump();
        term->sendRaw(bytes);
        return *term;
    }
    TempDir terminfo;
    TempDir dir;
    std::unique_ptr<Terminal> term;
};

// Curses' KEY_COMMAND and KEY_REPLACE, and a sequence curses does not
// decode whose last byte is a letter: the question stays, and the next
// letter typed answers it.
TEST_F(QuestionKeys, AKeyThatIsNoTypedByteAnswersNothing) {
    const struct {
        const char *name;
        const char *bytes;
    } keys[] = {
        {"KeyCommand357", "\033[901~"},
        {"KeyReplace374", "\033[902~"},
        {"UndecodedEndingInE", "\033[1;5e"},
        {"UndecodedEndingInV", "\033[1;5v"},
    };
    for (const auto &k : keys) {
        SCOPED_TRACE(k.name);
        Terminal &t = answer("shown\n", k.bytes);
        EXPECT_TRUE(asksQuestion(t)) << t.dump();
        EXPECT_FALSE(showsEditor(t)) << t.dump();
        EXPECT_EQ(t.row(3), "") << t.dump();
        t.type("v");
        EXPECT_EQ(t.row(3), "Line 1") << t.dump();
        EXPECT_EQ(frameText(t, 1, 1), "shown");
    }
}

// Alt and a letter type the letter, at the question as everywhere.
TEST_F(QuestionKeys, AltAndALetterAnswersTheLetter) {
    Terminal &edited = answer("edited\n", "\033e");
    EXPECT_TRUE(showsEditor(edited)) << edited.dump();
    EXPECT_EQ(edited.row(6), "      edited");
    edited.ctrl('c');
    EXPECT_EQ(edited.row(0), " " + dir.path() + "/");
    EXPECT_EQ(browser::listedIndex(edited, "notes.txt"), 0) << edited.dump();
    Terminal &viewed = answer("shown\n", "\033v");
    EXPECT_EQ(viewed.row(3), "Line 1") << viewed.dump();
    EXPECT_EQ(frameText(viewed, 1, 1), "shown");
}

} // namespace
