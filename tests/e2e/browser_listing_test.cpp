// Screen tests of the listing: which names are visible, the highlight, the
// colours of files and directories, and the three colour themes.

#include <gtest/gtest.h>

#include <set>

#include "browser.h"
#include "fixtures.h"
#include "harness.h"

namespace {

using browser::at;
using browser::nameScreenColumn;
using e2e::Terminal;
using fixtures::TempDir;

// With 24 rows the frame has 17: names on its rows 1 to 16, so a directory
// of 17 entries or more shows 16 of them.
TEST(Listing, VisibleNamesByDirectorySize) {
    const std::pair<int, int> cases[] = {{3, 3}, {15, 15}, {17, 16}, {30, 16}};
    for (const auto &[entries, visible] : cases) {
        TempDir dir;
        fixtures::makeEntries(dir.path(), entries);
        Terminal t(at({dir.path()}));
        t.settle();
        const std::vector<std::string> names = fixtures::listNames(dir.path());
        EXPECT_EQ(browser::shownNames(t),
                  std::vector<std::string>(names.begin(), names.begin() + visible))
            << entries << " entries";
        // The row below the frame is the shadow's: no name leaks onto it.
        EXPECT_EQ(t.row(frameTop + browser::frameHeight(t)), "") << entries << " entries";
    }
}

// A name wider than the frame is cut at its edge, measured in cells, instead
// of wrapping over the rows of the names after it; its last cell is a bold
// "~", told apart from a name that ends in "~".
TEST(Listing, ANameWiderThanTheFrameIsCutAtItsEdge) {
    TempDir dir;
    const std::string wide(200, 'w');
    const std::string eAcute = "\xc3\xa9";
    const std::string fitsInCells = std::string(64, 'u') + eAcute + eAcute; // 68 bytes, 66 cells
    const std::string oneCellOver = std::string(65, 'v') + eAcute + eAcute; // 67 cells
    const std::string tilde = "ends-in~";
    for (const std::string &name : {wide, fitsInCells, oneCellOver, tilde})
        fixtures::makeFile(dir / name);
    Terminal t(at({dir.path()}));
    t.settle();
    const int room = browser::frameWidth(t) - browser::nameColumn; // to the frame's edge
    std::vector<std::string> expected;
    for (const std::string &name : fixtures::listNames(dir.path())) {
        if (name == wide)
            expected.push_back(std::string(static_cast<size_t>(room - 1), 'w') + "~");
        else if (name == oneCellOver)
            expected.push_back(std::string(65, 'v') + "~");
        else
            expected.push_back(name);
    }
    ASSERT_EQ(browser::shownNames(t), expected);
    for (const std::string &name : {wide, oneCellOver, tilde}) {
        const int row = frameTop + 1 + browser::indexOf(dir.path(), name);
        const int last = name == tilde ? nameScreenColumn + static_cast<int>(name.size()) - 1
                                       : nameScreenColumn + room - 1;
        EXPECT_EQ(t.cell(row, last).text, "~") << name;
        EXPECT_EQ(t.cell(row, last).bold, name != tilde) << name;
    }
}

TEST(Listing, EmptyDirectoryShowsOnlyThePathLine) {
    TempDir dir;
    Terminal t(at({dir.path()}));
    t.settle();
    EXPECT_TRUE(browser::shownNames(t).empty());
    EXPECT_EQ(t.row(0), browser::pathLine(dir.path() + "/"));
    EXPECT_EQ(browser::highlightedRows(t), std::vector<int>{});
}

TEST(Listing, ReverseVideoCoversTheHighlightedNameOnly) {
    TempDir dir;
    fixtures::makeEntries(dir.path(), 5, "entry");
    Terminal t(at({dir.path()}));
    t.settle();
    t.press(VTERM_KEY_DOWN);
    t.press(VTERM_KEY_DOWN);
    const int nameLength = 7; // "entry00"
    for (int row = 0; row < 5; ++row) {
        const int screenRow = frameTop + 1 + row;
        for (int col = 0; col < t.cols(); ++col) {
            const bool inName = col >= nameScreenColumn && col < nameScreenColumn + nameLength;
            EXPECT_EQ(t.cell(screenRow, col).reverse, inName && row == 2)
                << "page row " << row << " column " << col;
        }
    }
}

// Regular files, and names that lead nowhere, in the file colour (2);
// everything else in the frame's colours.
TEST(Listing, FilesAndDirectoriesInTheirColours) {
    TempDir dir;
    fixtures::makeHardCases(dir.path());
    const std::set<std::string> fileLike = {fixtures::utf8Name,   fixtures::plainFile,
                                            fixtures::linkToFile, fixtures::linkToNothing,
                                            fixtures::lockedFile, fixtures::hiddenFile};
    Terminal t(at({dir.path()}));
    t.settle();
    const std::vector<std::string> names = fixtures::listNames(dir.path());
    ASSERT_EQ(browser::shownNames(t), names); // the UTF-8 name among them, as it is
    for (size_t i = 0; i < names.size(); ++i) {
        const e2e::Cell c = t.cell(frameTop + 1 + static_cast<int>(i), nameScreenColumn);
        EXPECT_EQ(c.fg, fileLike.count(names[i]) != 0 ? 2 : 0) << names[i];
        EXPECT_EQ(c.bg, 6) << names[i];
    }
}

// Colours that each theme shows, as palette indices.
struct Look {
    int screenFg, screenBg; // stdscr
    int frameFg, frameBg;   // an empty frame cell
    int fileFg, fileBg;     // a regular file's name
    int dirFg, dirBg;       // a directory's name
};

void expectLook(const Terminal &t, const Look &look, int presses, int fileRow, int dirRow) {
    const e2e::Cell screen = t.cell(4, 0);
    const e2e::Cell path = t.cell(0, 1);
    const e2e::Cell frame = t.cell(frameTop + browser::frameHeight(t) - 1, 70);
    const e2e::Cell file = t.cell(frameTop + 1 + fileRow, nameScreenColumn);
    const e2e::Cell dir = t.cell(frameTop + 1 + dirRow, nameScreenColumn);
    const e2e::Cell shadow = t.cell(frameTop + browser::frameHeight(t), 40);
    const std::string label = "after " + std::to_string(presses) + " Ctrl-D";
    EXPECT_EQ(screen.fg, look.screenFg) << label;
    EXPECT_EQ(screen.bg, look.screenBg) << label;
    EXPECT_EQ(path.bg, look.screenBg) << label;
    EXPECT_EQ(frame.fg, look.frameFg) << label;
    EXPECT_EQ(frame.bg, look.frameBg) << label;
    EXPECT_EQ(file.fg, look.fileFg) << label;
    EXPECT_EQ(file.bg, look.fileBg) << label;
    EXPECT_EQ(dir.fg, look.dirFg) << label;
    EXPECT_EQ(dir.bg, look.dirBg) << label;
    EXPECT_EQ(shadow.bg, 0) << label << ": the shadow is never redrawn in another colour";
}

TEST(Themes, CtrlDCyclesThroughTheThreeAndBack) {
    TempDir dir;
    fixtures::makeFile(dir / "file.txt");
    fixtures::makeDir(dir / "dir");
    const int fileRow = browser::indexOf(dir.path(), "file.txt");
    const int dirRow = browser::indexOf(dir.path(), "dir");
    const Look start = {7, 4, 0, 6, 2, 6, 0, 6};
    const Look looks[] = {
        start,                    // theme 1, the start-up look
        {7, 5, 7, 0, 2, 0, 7, 0}, // theme 2: the frame in pair 0
        {7, 0, 0, 3, 2, 3, 0, 3}, // theme 0
        start,                    // theme 1 again
    };
    Terminal t(at({dir.path()}));
    t.settle();
    for (int presses = 0; presses < 4; ++presses) {
        if (presses > 0)
            t.ctrl('d');
        expectLook(t, looks[presses], presses, fileRow, dirRow);
    }
    EXPECT_TRUE(t.cell(frameTop + 1, nameScreenColumn).reverse);
}

TEST(Quit, LowerCaseQEndsUpperCaseQDoesNot) {
    TempDir dir;
    fixtures::makeEntries(dir.path(), 3);
    Terminal t(at({dir.path()}));
    t.settle();
    t.type("x"); // the first key takes the start-up notice away
    const std::string before = t.dump();
    t.type("Q");
    EXPECT_TRUE(t.running());
    EXPECT_EQ(t.dump(), before);
    t.type("q");
    EXPECT_EQ(t.waitExit(), 0);
}

TEST(Quit, InFileModeToo) {
    TempDir dir;
    fixtures::makeFile(dir / "notes.txt");
    Terminal t(at({dir / "notes.txt"}));
    t.settle();
    t.type("vq");
    EXPECT_EQ(t.waitExit(), 0);
}

} // namespace
