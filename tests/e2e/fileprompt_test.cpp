// Screen tests of the edit/view question: its text and place, the letters it
// takes, and what a path that does not exist allows.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "browsing.h"
#include "fixtures.h"
#include "harness.h"

namespace {

using e2e::frameText;
using e2e::Launch;
using e2e::Terminal;
using fixtures::TempDir;

constexpr const char *question = "Do you want to (e)dit or (v)iew this file?";
constexpr int questionRow = 5; // frame row, at frame column 5

Launch on(const std::string &path) {
    Launch l;
    l.args = {path};
    return l;
}

bool asksQuestion(const Terminal &t) {
    return frameText(t, questionRow, 5) == question;
}

// Every frame row but the question's is empty.
void expectOnlyQuestion(const Terminal &t) {
    for (int r = 0; r < t.rows() - 7; ++r) {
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
            ASSERT_NO_FATAL_FAILURE(e2e::open(t, "notes.txt"));
            EXPECT_EQ(t.row(0), " " + dir / "notes.txt");
        }
        EXPECT_EQ(t.row(10), std::string(10, ' ') + question) << t.dump();
        // The text ends in one space, drawn in the frame's colours.
        EXPECT_EQ(t.cell(10, 10 + 42).text, " ");
        EXPECT_EQ(t.cell(10, 10 + 42).bg, 6);
        expectOnlyQuestion(t);
        EXPECT_EQ(t.row(3), "");
    }
}

TEST(FilePrompt, IgnoresEveryKeyButTheLetters) {
    TempDir dir;
    fixtures::makeFile(dir / "notes.txt", "first line\nsecond line\n");
    Terminal t(on(dir / "notes.txt"));
    t.settle();
    const std::string before = t.dump();
    t.type("qQEVx 1");
    for (const VTermKey key : {VTERM_KEY_DOWN, VTERM_KEY_UP, VTERM_KEY_LEFT, VTERM_KEY_RIGHT,
                               VTERM_KEY_PAGEDOWN, VTERM_KEY_PAGEUP, VTERM_KEY_ENTER})
        t.press(key);
    for (const char letter : {'d', 'n', 'p', 'v'})
        t.ctrl(letter);
    ASSERT_TRUE(t.running()) << "a key at the question ended the program";
    EXPECT_EQ(t.dump(), before);
    EXPECT_EQ(t.cell(6, 6).bg, 6) << "Ctrl-D changed the theme at the question";
    t.type("v");
    EXPECT_EQ(t.row(3), "Line 1");
    EXPECT_EQ(frameText(t, 1, 1), "first line");
    EXPECT_EQ(frameText(t, 2, 1), "second line");
    EXPECT_FALSE(asksQuestion(t));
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

// A terminal description that binds two keys whose codes end in the bytes
// of "e" (357) and "v" (374), so the question's low-byte rule can be seen.
class LowByteKeys : public ::testing::Test {
  protected:
    void SetUp() override {
        fixtures::makeFile(terminfo / "lowbyte.src",
                           "dirpad-lowbyte|xterm with two rare keys bound,\n"
                           "\tkcmd=\\E[901~, krpl=\\E[902~, use=xterm-256color,\n");
        const e2e::Run r =
            e2e::runPlain("/usr/bin/tic", {"-o", terminfo.path(), terminfo / "lowbyte.src"});
        ASSERT_EQ(r.status, 0) << r.err;
    }
    Launch lowByteLaunch(const std::string &path) const {
        Launch l = on(path);
        l.term = "dirpad-lowbyte";
        l.env = {{"TERMINFO", terminfo.path()}};
        return l;
    }
    TempDir terminfo;
    TempDir dir;
};

constexpr const char *keyCodeEndingInV = "\033[902~";

TEST_F(LowByteKeys, AKeyWhoseLowByteIsVViews) {
    fixtures::makeFile(dir / "notes.txt", "shown\n");
    Terminal t(lowByteLaunch(dir / "notes.txt"));
    t.settle();
    ASSERT_TRUE(asksQuestion(t)) << t.dump();
    t.sendRaw(keyCodeEndingInV);
    EXPECT_EQ(t.row(3), "Line 1") << t.dump();
    EXPECT_EQ(frameText(t, 1, 1), "shown");
}

} // namespace
