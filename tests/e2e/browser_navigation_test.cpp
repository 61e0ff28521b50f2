// Screen tests of walking the tree: Up, Down, Page Down, Page Up, Enter,
// Right and Left, on a 24-row screen (a frame of 17 rows).

#include <gtest/gtest.h>

#include <algorithm>

#include "browser.h"
#include "fixtures.h"
#include "harness.h"

namespace {

using browser::at;
using browser::pathLine;
using browser::pressTimes;
using e2e::Terminal;
using fixtures::TempDir;

constexpr int fh = 17; // frame height at 24 rows

// What the frame shows of the directory with offset raw entries skipped.
std::vector<std::string> expectedShown(const std::string &dir, int offset, int height) {
    const std::vector<std::string> raw = fixtures::rawEntries(dir);
    const int count = static_cast<int>(fixtures::listNames(dir).size());
    std::vector<std::string> page;
    for (size_t i = static_cast<size_t>(offset); i < raw.size(); ++i) {
        if (static_cast<int>(page.size()) >= height + 5)
            break;
        if (raw[i] != "." && raw[i] != "..")
            page.push_back(raw[i]);
    }
    const int drawn = count <= height ? count : count - offset > height ? height : height - 1;
    const int visible = std::min({drawn, height - 1, static_cast<int>(page.size())});
    page.resize(static_cast<size_t>(std::max(visible, 0)));
    return page;
}

// The page shows the stream after offset raw entries, highlighted on row.
::testing::AssertionResult isAt(const Terminal &t, const std::string &dir, int offset, int row) {
    const std::vector<std::string> expected = expectedShown(dir, offset, fh);
    const std::vector<std::string> shown = browser::shownNames(t);
    // A highlight may rest below the last name, where nothing shows it.
    const std::vector<int> lit =
        row < static_cast<int>(expected.size()) ? std::vector<int>{row} : std::vector<int>{};
    if (shown == expected && browser::highlightedRows(t) == lit)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "expected offset " << offset << " and highlight on row " << row
           << "; screen (also in " << e2e::saveScreen(t) << "):\n"
           << t.dump();
}

class Navigation : public ::testing::Test {
  protected:
    // A directory of count entries, with the browser started on it.
    Terminal &startWith(int count, const char *term = "xterm-256color") {
        fixtures::makeEntries(dir.path(), count);
        e2e::Launch l = at({dir.path()});
        l.term = term;
        t = std::make_unique<Terminal>(l);
        t->settle();
        return *t;
    }
    TempDir dir;
    std::unique_ptr<Terminal> t;
};

TEST_F(Navigation, UpWithNothingSkippedStopsOnRowZero) {
    Terminal &t = startWith(30);
    t.press(VTERM_KEY_UP);
    EXPECT_TRUE(isAt(t, dir.path(), 0, 0));
    t.press(VTERM_KEY_DOWN);
    t.press(VTERM_KEY_UP);
    t.press(VTERM_KEY_UP);
    EXPECT_TRUE(isAt(t, dir.path(), 0, 0));
}

TEST_F(Navigation, UpOntoRowZeroScrollsBackAStep) {
    Terminal &t = startWith(30);
    pressTimes(t, VTERM_KEY_PAGEDOWN, 2);
    t.press(VTERM_KEY_DOWN);
    EXPECT_TRUE(isAt(t, dir.path(), 2, 1));
    t.press(VTERM_KEY_UP); // row 1, offset 2: back a step, highlight stays on row 1
    EXPECT_TRUE(isAt(t, dir.path(), 1, 1));
}

TEST_F(Navigation, UpOnRowZeroAfterPageDownScrollsBackOntoRowOne) {
    Terminal &t = startWith(30);
    pressTimes(t, VTERM_KEY_PAGEDOWN, 3);
    EXPECT_TRUE(isAt(t, dir.path(), 3, 0));
    t.press(VTERM_KEY_UP);
    EXPECT_TRUE(isAt(t, dir.path(), 2, 1));
}

TEST_F(Navigation, DownStopsOnRowFifteenAndNeverScrolls) {
    Terminal &t = startWith(30);
    pressTimes(t, VTERM_KEY_DOWN, 15);
    EXPECT_TRUE(isAt(t, dir.path(), 0, 15));
    t.press(VTERM_KEY_DOWN);
    EXPECT_TRUE(isAt(t, dir.path(), 0, 15));
}

TEST_F(Navigation, DownStopsOnTheLastEntryOfASmallDirectory) {
    Terminal &t = startWith(3);
    pressTimes(t, VTERM_KEY_DOWN, 5);
    EXPECT_TRUE(isAt(t, dir.path(), 0, 2));
}

// In a large directory Down reaches row 15 whatever the page holds, so
// near the end it can rest below the last name; Enter there does nothing.
TEST_F(Navigation, DownCanRestBelowTheLastNameNearTheEnd) {
    Terminal &t = startWith(17);
    pressTimes(t, VTERM_KEY_PAGEDOWN, 4); // three steps: 17, 16 and 15 entries left
    pressTimes(t, VTERM_KEY_DOWN, 20);
    EXPECT_TRUE(isAt(t, dir.path(), 3, 15));
    const std::string path = t.row(0);
    if (expectedShown(dir.path(), 3, fh).size() <= 15) {
        t.press(VTERM_KEY_ENTER);
        EXPECT_EQ(t.row(0), path);
        EXPECT_TRUE(isAt(t, dir.path(), 3, 15));
    }
}

TEST_F(Navigation, FifteenEntriesPageDownOnceAndBack) {
    Terminal &t = startWith(15);
    t.press(VTERM_KEY_PAGEDOWN);
    EXPECT_TRUE(isAt(t, dir.path(), 1, 0));
    t.press(VTERM_KEY_PAGEDOWN);
    EXPECT_TRUE(isAt(t, dir.path(), 1, 0));
    t.press(VTERM_KEY_PAGEUP);
    EXPECT_TRUE(isAt(t, dir.path(), 0, 0));
    pressTimes(t, VTERM_KEY_DOWN, 20);
    EXPECT_TRUE(isAt(t, dir.path(), 0, 14));
}

// How far three Page Downs go: the page moves while the entries from the
// offset on number at least frameHeight - 2, or frameHeight - 1 on the
// Linux console; Page Up comes back the same way on both.
TEST(PageDown, StepsByDirectorySizeAndTerminal) {
    struct Case {
        int entries;
        const char *term;
        int offset;
    };
    const Case cases[] = {
        {14, "xterm-256color", 0}, {15, "xterm-256color", 1}, {16, "xterm-256color", 2},
        {15, "linux", 0},          {16, "linux", 1},          {17, "linux", 2},
    };
    for (const Case &c : cases) {
        TempDir dir;
        fixtures::makeEntries(dir.path(), c.entries);
        e2e::Launch l = at({dir.path()});
        l.term = c.term;
        Terminal t(l);
        t.settle();
        pressTimes(t, VTERM_KEY_PAGEDOWN, 3);
        EXPECT_TRUE(isAt(t, dir.path(), c.offset, 0)) << c.entries << " entries on " << c.term;
        pressTimes(t, VTERM_KEY_PAGEUP, 3);
        EXPECT_TRUE(isAt(t, dir.path(), 0, 0)) << c.entries << " entries on " << c.term;
    }
}

TEST_F(Navigation, PageDownKeepsTheHighlightsRow) {
    Terminal &t = startWith(30);
    t.press(VTERM_KEY_PAGEDOWN);
    EXPECT_TRUE(isAt(t, dir.path(), 1, 0));
    pressTimes(t, VTERM_KEY_DOWN, 3);
    t.press(VTERM_KEY_PAGEDOWN);
    EXPECT_TRUE(isAt(t, dir.path(), 2, 3));
}

TEST_F(Navigation, PageUpWithNothingSkippedDoesNothing) {
    Terminal &t = startWith(30);
    t.press(VTERM_KEY_DOWN);
    t.press(VTERM_KEY_PAGEUP);
    EXPECT_TRUE(isAt(t, dir.path(), 0, 1));
}

TEST_F(Navigation, PageUpBackToTheTopPullsTheHighlightOffRowFifteen) {
    Terminal &t = startWith(30);
    t.press(VTERM_KEY_PAGEDOWN);
    pressTimes(t, VTERM_KEY_DOWN, 15);
    EXPECT_TRUE(isAt(t, dir.path(), 1, 15));
    t.press(VTERM_KEY_PAGEUP);
    EXPECT_TRUE(isAt(t, dir.path(), 0, 14));
}

class Opening : public ::testing::Test {
  protected:
    void SetUp() override {
        fixtures::makeDir(dir / "docs");
        fixtures::makeEntries(dir / "docs", 20, "doc");
        fixtures::makeDir(dir / "empty");
        fixtures::makeFile(dir / "notes.txt", "notes\n");
        fixtures::makeEntries(dir.path(), 3);
    }
    Terminal &startOn(const std::string &path) {
        t = std::make_unique<Terminal>(at({path}));
        t->settle();
        return *t;
    }
    void highlight(const std::string &name) {
        pressTimes(*t, VTERM_KEY_DOWN, browser::indexOf(dir.path(), name));
    }
    std::string top() const { return dir.path() + "/"; }
    TempDir dir;
    std::unique_ptr<Terminal> t;
};

TEST_F(Opening, EnterAndRightEnterADirectoryAtItsTop) {
    for (VTermKey key : {VTERM_KEY_ENTER, VTERM_KEY_RIGHT}) {
        Terminal &term = startOn(top());
        highlight("docs");
        term.press(key);
        EXPECT_EQ(term.row(0), pathLine(top() + "docs/"));
        EXPECT_TRUE(isAt(term, dir / "docs", 0, 0));
    }
}

TEST_F(Opening, EnterOnAFileEntersFileModeWhereOpeningDoesNothing) {
    Terminal &term = startOn(top());
    highlight("notes.txt");
    term.press(VTERM_KEY_ENTER);
    term.type("v");
    EXPECT_EQ(term.row(0), pathLine(top() + "notes.txt"));
    EXPECT_EQ(term.row(3), "Line 1"); // the viewer, not a listing
    term.press(VTERM_KEY_ENTER);
    term.press(VTERM_KEY_RIGHT);
    EXPECT_EQ(term.row(0), pathLine(top() + "notes.txt"));
    term.press(VTERM_KEY_LEFT);
    EXPECT_EQ(term.row(0), pathLine(top()));
    EXPECT_TRUE(isAt(term, dir.path(), 0, 0));
}

TEST_F(Opening, EnterInAnEmptyDirectoryDoesNothing) {
    Terminal &term = startOn(dir / "empty");
    const std::string before = term.dump();
    term.press(VTERM_KEY_ENTER);
    term.press(VTERM_KEY_RIGHT);
    EXPECT_EQ(term.dump(), before);
}

TEST_F(Opening, LeftGoesUpAndStaysAtTheRoot) {
    Terminal &term = startOn(dir / "docs");
    term.press(VTERM_KEY_LEFT);
    EXPECT_EQ(term.row(0), pathLine(top()));
    EXPECT_TRUE(isAt(term, dir.path(), 0, 0));
    Terminal &root = startOn("/");
    root.press(VTERM_KEY_DOWN);
    root.press(VTERM_KEY_LEFT);
    EXPECT_EQ(root.row(0), pathLine("/"));
    EXPECT_TRUE(isAt(root, "/", 0, 0));
}

TEST_F(Opening, LeftAfterScrollingStartsTheParentAtItsTop) {
    Terminal &term = startOn(dir / "docs");
    pressTimes(term, VTERM_KEY_PAGEDOWN, 3);
    pressTimes(term, VTERM_KEY_DOWN, 2);
    EXPECT_TRUE(isAt(term, dir / "docs", 3, 2));
    term.press(VTERM_KEY_LEFT);
    EXPECT_TRUE(isAt(term, dir.path(), 0, 0));
    highlight("docs");
    term.press(VTERM_KEY_ENTER);
    EXPECT_TRUE(isAt(term, dir / "docs", 0, 0));
}

} // namespace
