// Screen tests of walking the tree: Up, Down, Page Down, Page Up, Enter,
// Right and Left, on a 24-row screen (a frame of 17 rows).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "browser.h"
#include "fixtures.h"
#include "harness.h"

namespace {

using browser::at;
using browser::pathLine;
using browser::pressTimes;
using e2e::Terminal;
using fixtures::TempDir;

// The names the frame shows with offset raw entries of the directory's
// stream skipped ("." and ".." among them, wherever the file system puts
// them): the names after those, as many as the frame's rows hold.
std::vector<std::string> pageAt(const std::string &dir, int offset) {
    const std::vector<std::string> raw = fixtures::rawEntries(dir);
    std::vector<std::string> page;
    for (size_t i = static_cast<size_t>(offset); i < raw.size(); ++i) {
        if (raw[i] != "." && raw[i] != ".." && page.size() < browser::shownRows)
            page.push_back(raw[i]);
    }
    return page;
}

// The page shows the stream after offset raw entries, highlighted on row; a
// highlight resting below the last name shows nowhere.
::testing::AssertionResult isAt(const Terminal &t, const std::string &dir, int offset, int row) {
    const std::vector<std::string> expected = pageAt(dir, offset);
    const std::vector<int> lit =
        row < static_cast<int>(expected.size()) ? std::vector<int>{row} : std::vector<int>{};
    if (browser::shownNames(t) == expected && browser::highlightedRows(t) == lit)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "expected offset " << offset << " and highlight on row " << row
           << "; screen (also in " << e2e::saveScreen(t) << "):\n"
           << t.dump();
}

// Keys pressed one after another: each key, so many times.
struct Presses {
    VTermKey key;
    int times;
};
constexpr VTermKey up = VTERM_KEY_UP;
constexpr VTermKey down = VTERM_KEY_DOWN;
constexpr VTermKey pageDown = VTERM_KEY_PAGEDOWN;
constexpr VTermKey pageUp = VTERM_KEY_PAGEUP;
constexpr const char *xterm = "xterm-256color";
constexpr const char *console = "linux";

struct Walk {
    const char *what;
    int entries; // files in the directory listed
    const char *term;
    std::vector<Presses> keys;
    int offset; // raw entries skipped after the keys
    int row;    // page row of the highlight after the keys
};

// The offset and row after each walk on a 24-row screen: a frame of 17
// rows, so the highlight goes down to row 15, Page Down moves while 15
// entries or more are left from the offset (16 on the Linux console), and
// Down moves in a directory of under 16 entries only while entries are
// left below the highlight, counting the skipped ones.
const Walk walks[] = {
    {"up with nothing skipped", 30, xterm, {{up, 1}}, 0, 0},
    {"up and down with nothing skipped", 30, xterm, {{up, 1}, {down, 1}, {up, 2}}, 0, 0},
    {"down onto row 1 after two steps", 30, xterm, {{pageDown, 2}, {down, 1}}, 2, 1},
    {"up onto row 0 scrolls back a step", 30, xterm, {{pageDown, 2}, {down, 1}, {up, 1}}, 1, 1},
    {"three steps", 30, xterm, {{pageDown, 3}}, 3, 0},
    {"up on row 0 scrolls back onto row 1", 30, xterm, {{pageDown, 3}, {up, 1}}, 2, 1},
    {"down stops on row 15", 30, xterm, {{down, 15}}, 0, 15},
    {"down never scrolls", 30, xterm, {{down, 16}}, 0, 15},
    {"down stops on the last of 3", 3, xterm, {{down, 5}}, 0, 2},
    {"down to row 15 near the end", 17, xterm, {{pageDown, 4}, {down, 20}}, 3, 15},
    {"15 entries: one step", 15, xterm, {{pageDown, 1}}, 1, 0},
    {"15 entries: no second step", 15, xterm, {{pageDown, 2}}, 1, 0},
    {"15 entries: down counts the step", 15, xterm, {{pageDown, 1}, {down, 20}}, 1, 13},
    {"15 entries: back to the top", 15, xterm, {{pageDown, 2}, {pageUp, 1}}, 0, 0},
    {"15 entries: down to the last", 15, xterm, {{pageDown, 2}, {pageUp, 1}, {down, 20}}, 0, 14},
    {"14 entries: no step", 14, xterm, {{pageDown, 3}}, 0, 0},
    {"16 entries: two steps", 16, xterm, {{pageDown, 3}}, 2, 0},
    {"15 on the console: no step", 15, console, {{pageDown, 3}}, 0, 0},
    {"16 on the console: one step", 16, console, {{pageDown, 3}}, 1, 0},
    {"17 on the console: two steps", 17, console, {{pageDown, 3}}, 2, 0},
    {"16 entries: page up comes back", 16, xterm, {{pageDown, 3}, {pageUp, 3}}, 0, 0},
    {"17 on the console: page up comes back", 17, console, {{pageDown, 3}, {pageUp, 3}}, 0, 0},
    {"page down keeps row 0", 30, xterm, {{pageDown, 1}}, 1, 0},
    {"page down keeps row 3", 30, xterm, {{pageDown, 1}, {down, 3}, {pageDown, 1}}, 2, 3},
    {"page up with nothing skipped", 30, xterm, {{down, 1}, {pageUp, 1}}, 0, 1},
    {"row 15 after a step", 30, xterm, {{pageDown, 1}, {down, 15}}, 1, 15},
    {"page up to the top leaves row 15",
     30,
     xterm,
     {{pageDown, 1}, {down, 15}, {pageUp, 1}},
     0,
     14},
};

Terminal startIn(const TempDir &dir, int entries, const char *term) {
    fixtures::makeEntries(dir.path(), entries);
    e2e::Launch l = at({dir.path()});
    l.term = term;
    return Terminal(l);
}

TEST(Navigation, EachWalkEndsAtItsOffsetAndRow) {
    for (const Walk &w : walks) {
        TempDir dir;
        Terminal t(startIn(dir, w.entries, w.term));
        t.settle();
        for (const Presses &p : w.keys)
            pressTimes(t, p.key, p.times);
        EXPECT_TRUE(isAt(t, dir.path(), w.offset, w.row)) << w.what;
    }
}

// Near the end of a large directory the highlight on row 15 may rest below
// the last name, by where the stream puts "." and ".."; Enter opens the
// name on that row, or does nothing where there is none.
TEST(Navigation, EnterOnRowFifteenNearTheEndOpensWhatTheRowShows) {
    TempDir dir;
    Terminal t(startIn(dir, 17, xterm));
    t.settle();
    pressTimes(t, pageDown, 4);
    pressTimes(t, down, 20);
    ASSERT_TRUE(isAt(t, dir.path(), 3, 15));
    const std::vector<std::string> page = pageAt(dir.path(), 3);
    const std::string before = t.row(0);
    t.press(VTERM_KEY_ENTER);
    if (page.size() > 15) {
        EXPECT_EQ(t.row(0), pathLine(dir / page[15]));
    } else {
        EXPECT_EQ(t.row(0), before);
        EXPECT_TRUE(isAt(t, dir.path(), 3, 15));
    }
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
    term.type("x"); // the first key takes the start-up notice away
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
