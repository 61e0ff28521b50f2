// Screen tests of the help box: F1 in each mode and ? in the listing, its
// scrolling where it does not fit, a new size, and the start-up notice.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "browser.h"
#include "fixtures.h"
#include "harness.h"

namespace {

using browser::at;
using e2e::Launch;
using e2e::Terminal;
using fixtures::TempDir;

// Screen row r of the box's text: from its first text column (frame
// column 2) up to its right border, trailing blanks removed.
std::string boxText(const Terminal &t, int r) {
    std::string text;
    for (int c = frameLeft + 2; c < t.cols(); ++c) {
        const std::string cell = t.cell(r, c).text;
        if (cell == "\xe2\x94\x82") // the border's vertical line
            break;
        text += cell;
    }
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

class HelpBox : public ::testing::Test {
  protected:
    Terminal &start(const std::vector<std::string> &args, int rows = 24) {
        Launch l = at(args);
        l.rows = rows;
        t = std::make_unique<Terminal>(l);
        t->settle();
        return *t;
    }
    TempDir dir;
    std::unique_ptr<Terminal> t;
};

TEST_F(HelpBox, StartNoticeStaysUntilTheFirstKey) {
    fixtures::makeEntries(dir.path(), 3);
    start({dir.path()});
    EXPECT_EQ(t->row(23), "F1: keys and help");
    t->press(VTERM_KEY_DOWN);
    EXPECT_EQ(t->row(23), "");
}

// F1 as the first key takes the start notice away as any key does: the
// box shows over a screen without it.
TEST_F(HelpBox, StartNoticeGoesWithF1AsTheFirstKey) {
    fixtures::makeEntries(dir.path(), 3);
    start({dir.path()});
    ASSERT_EQ(t->row(23), "F1: keys and help");
    t->press(static_cast<VTermKey>(VTERM_KEY_FUNCTION(1)));
    EXPECT_EQ(boxText(*t, frameTop + 1), "Keys of the browser") << t->dump();
    EXPECT_EQ(t->row(23), "") << t->dump();
    t->press(VTERM_KEY_ENTER);
    EXPECT_EQ(t->row(23), "") << t->dump();
}

TEST_F(HelpBox, BrowserBoxOpensWithF1AndQuestionMarkAndAnyKeyClosesIt) {
    fixtures::makeEntries(dir.path(), 3);
    start({dir.path()});
    t->press(VTERM_KEY_DOWN);
    const std::string listing = t->dump();
    for (const char *open : {"F1", "?"}) {
        SCOPED_TRACE(open);
        if (std::string(open) == "F1")
            t->press(static_cast<VTermKey>(VTERM_KEY_FUNCTION(1)));
        else
            t->type("?");
        EXPECT_EQ(boxText(*t, frameTop + 1), "Keys of the browser") << t->dump();
        EXPECT_EQ(boxText(*t, frameTop + 3), "Up, Down          move the highlight");
        t->type("q"); // closes the box, does not quit
        EXPECT_TRUE(t->running());
        EXPECT_EQ(t->dump(), listing);
    }
}

TEST_F(HelpBox, ScrollsWhereItDoesNotFitAndFollowsANewSize) {
    fixtures::makeEntries(dir.path(), 3);
    start({dir.path()}, 16); // a frame of 9 rows: 7 lines of the box show
    t->type("?");
    EXPECT_EQ(boxText(*t, frameTop + 1), "Keys of the browser") << t->dump();
    t->press(VTERM_KEY_DOWN);
    t->press(VTERM_KEY_DOWN);
    EXPECT_EQ(boxText(*t, frameTop + 1), "Up, Down          move the highlight") << t->dump();
    t->press(VTERM_KEY_PAGEDOWN);
    t->press(VTERM_KEY_PAGEDOWN);
    t->press(VTERM_KEY_PAGEDOWN);
    t->press(VTERM_KEY_PAGEDOWN);
    EXPECT_EQ(boxText(*t, frameTop + 7), "A text with no capital letter is found in any case.")
        << t->dump();
    t->resize(48, 80); // now all of it fits: the box shows from its top
    EXPECT_EQ(boxText(*t, frameTop + 1), "Keys of the browser") << t->dump();
    // Over the screen repainted at the new size, not a blank one.
    EXPECT_EQ(t->row(0), " " + dir.path() + "/") << t->dump();
    t->press(VTERM_KEY_LEFT);
    EXPECT_EQ(browser::shownNames(*t).size(), 3u) << t->dump();
}

TEST_F(HelpBox, ViewerAndEditorBoxes) {
    fixtures::makeFile(dir / "f.txt", "text\n");
    start({dir / "f.txt"});
    t->type("v");
    t->press(static_cast<VTermKey>(VTERM_KEY_FUNCTION(1)));
    EXPECT_EQ(boxText(*t, frameTop + 1), "Keys of the viewer") << t->dump();
    t->press(VTERM_KEY_DOWN); // scrolls nothing that fits; the box stays
    EXPECT_EQ(boxText(*t, frameTop + 1), "Keys of the viewer");
    t->resize(30, 90); // the box again over the viewer as its pass draws it
    EXPECT_EQ(boxText(*t, frameTop + 1), "Keys of the viewer") << t->dump();
    EXPECT_EQ(t->row(3), "Line 1") << t->dump();
    t->press(VTERM_KEY_ENTER);
    EXPECT_EQ(browser::viewerRows(*t)[0], "text");
    t->press(VTERM_KEY_LEFT);
    browser::open(*t, "f.txt");
    t->type("e");
    t->press(static_cast<VTermKey>(VTERM_KEY_FUNCTION(1)));
    EXPECT_EQ(boxText(*t, frameTop + 1), "Keys of the editor") << t->dump();
    t->type("x"); // closes it, types nothing
    t->ctrl('c');
    EXPECT_EQ(fixtures::readBytes(dir / "f.txt"), "text\n");
}

} // namespace
