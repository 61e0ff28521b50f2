// Screen tests of hard names: every entry on its own row inside the frame,
// the path line on row 0, names that differ looking different, and each
// entry still opened, viewed and saved by its own bytes.

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "browser.h"
#include "fixtures.h"
#include "hardnames.h"
#include "harness.h"

namespace {

using browser::at;
using browser::nameScreenColumn;
using e2e::Terminal;
using fixtures::TempDir;
using hardnames::HardName;

// Cells of a row from the name column to the frame's edge, each as its
// text, "_" after it when underlined and "*" when bold.
std::vector<std::string> nameCells(const Terminal &t, int row) {
    std::vector<std::string> cells;
    for (int c = nameScreenColumn; c < frameLeft + browser::frameWidth(t); ++c) {
        const e2e::Cell cell = t.cell(row, c);
        cells.push_back(cell.text + (cell.underline ? "_" : "") + (cell.bold ? "*" : ""));
    }
    return cells;
}

// The screen outside the names' cells, which a name must never reach.
std::vector<std::string> outsideNames(const Terminal &t) {
    std::vector<std::string> cells;
    for (int r = 1; r < t.rows(); ++r) {
        for (int c = 0; c < t.cols(); ++c) {
            const bool inNames = r > frameTop && r < frameTop + browser::frameHeight(t) &&
                                 c >= nameScreenColumn && c < frameLeft + browser::frameWidth(t);
            if (!inNames)
                cells.push_back(t.cell(r, c).text + "/" + std::to_string(t.cell(r, c).bg));
        }
    }
    return cells;
}

Terminal &started(std::unique_ptr<Terminal> &t, const std::string &dir, int rows = 40) {
    e2e::Launch l = at({dir});
    l.rows = rows;
    t = std::make_unique<Terminal>(l);
    t->settle();
    return *t;
}

// Lists the names in one directory and checks each row against what it
// should show; a directory of as many plain names gives the screen that
// every cell outside the names must match.
void checkListing(const std::vector<HardName> &names, bool wide) {
    TempDir dir;
    TempDir plain;
    for (size_t i = 0; i < names.size(); ++i) {
        fixtures::makeFile(dir / names[i].name);
        fixtures::makeFile(plain / ("plain" + std::to_string(i)));
    }
    std::unique_ptr<Terminal> hard;
    std::unique_ptr<Terminal> reference;
    Terminal &t = started(hard, dir.path());
    started(reference, plain.path());
    ASSERT_LT(static_cast<int>(names.size()), browser::frameHeight(t) - 1);
    EXPECT_EQ(t.row(0), browser::pathLine(dir.path() + "/"));
    EXPECT_EQ(outsideNames(t), outsideNames(*reference)) << t.dump();
    const std::vector<std::string> order = fixtures::listNames(dir.path());
    std::set<std::vector<std::string>> pictures;
    for (const HardName &h : names) {
        SCOPED_TRACE(h.what);
        const int row = frameTop + 1 + browser::indexOf(dir.path(), h.name);
        const std::string text = t.row(row).substr(static_cast<size_t>(nameScreenColumn));
        if (!wide) {
            EXPECT_EQ(text, h.shown) << t.dump();
        } else {
            // Cut on a whole cell: the shown text up to a bold marker at
            // most four cells (the widest escape) before the frame's edge.
            const std::vector<std::string> cells = nameCells(t, row);
            ASSERT_FALSE(text.empty());
            EXPECT_EQ(text.back(), '~') << t.dump();
            EXPECT_EQ(h.shown.rfind(text.substr(0, text.size() - 1), 0), 0u) << t.dump();
            int marker = static_cast<int>(cells.size()) - 1;
            while (marker > 0 && cells[static_cast<size_t>(marker)] == " ")
                --marker;
            EXPECT_EQ(cells[static_cast<size_t>(marker)], "~*");
            EXPECT_GE(marker, static_cast<int>(cells.size()) - 4);
        }
        pictures.insert(nameCells(t, row));
    }
    EXPECT_EQ(pictures.size(), names.size()) << "two names look alike\n" << t.dump();
}

TEST(HardNames, EachIsListedOnItsOwnRowAndLooksUnlikeTheOthers) {
    std::vector<HardName> names = hardnames::shortNames();
    // Names that would look alike if bytes were dropped or shown raw.
    names.push_back({"caret text", "nl^Jx", "nl^Jx"});
    names.push_back({"escape text", "lat\\xE9n1.txt", "lat\\\\xE9n1.txt"});
    names.push_back({"blank for a byte", "lat n1.txt", "lat n1.txt"});
    checkListing(names, false);
}

// Names that differ only in their kind of space: only the plain space is
// drawn as a blank, every other one as the escapes of its bytes.
TEST(HardNames, NamesThatDifferOnlyInTheirSpaceLookUnlikeEachOther) {
    const std::vector<HardName> names = {
        {"space", "a b", "a b"},
        {"no-break space",
         "a\xc2\xa0"
         "b",
         "a\\xC2\\xA0b"},
        {"ogham space",
         "a\xe1\x9a\x80"
         "b",
         "a\\xE1\\x9A\\x80b"},
        {"en quad",
         "a\xe2\x80\x80"
         "b",
         "a\\xE2\\x80\\x80b"},
        {"figure space",
         "a\xe2\x80\x87"
         "b",
         "a\\xE2\\x80\\x87b"},
        {"hair space",
         "a\xe2\x80\x8a"
         "b",
         "a\\xE2\\x80\\x8Ab"},
        {"narrow no-break space",
         "a\xe2\x80\xaf"
         "b",
         "a\\xE2\\x80\\xAFb"},
        {"medium mathematical space",
         "a\xe2\x81\x9f"
         "b",
         "a\\xE2\\x81\\x9Fb"},
        {"blank braille pattern",
         "a\xe2\xa0\x80"
         "b",
         "a\\xE2\\xA0\\x80b"},
    };
    checkListing(names, false);
}

TEST(HardNames, AWideNameIsCutAtTheFrameEdgeOnAWholeCell) {
    checkListing(hardnames::wideNames(), true);
}

// Occurrences of piece in text.
int countOf(const std::string &text, const std::string &piece) {
    int n = 0;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
        ++n;
    return n;
}

// The prompt's field keeps inside its box: its row has the box's two sides
// and nothing else of them, and the line under it is whole.
void checkPromptBox(const Terminal &t) {
    int title = -1;
    for (int r = 0; r < t.rows() && title < 0; ++r) {
        if (t.row(r).find("Save to?") != std::string::npos)
            title = r;
    }
    ASSERT_GE(title, 0) << t.dump();
    EXPECT_EQ(countOf(t.rowFull(title + 2), "\xe2\x94\x82"), 2) << t.dump();
    std::string line;
    for (int i = 0; i < 36; ++i)
        line += "\xe2\x94\x80";
    EXPECT_NE(t.rowFull(title + 3).find(line), std::string::npos) << t.dump();
}

// Opens, views and saves each hard name by its bytes; the path line shows
// it on row 0, and the editor's prompt keeps it inside its box.
TEST(HardNames, EachOpensViewsAndSavesByItsOwnBytes) {
    for (const HardName &h : hardnames::allNames()) {
        SCOPED_TRACE(hardnames::traceOf(h));
        TempDir dir;
        fixtures::makeFile(dir / h.name, "body\n");
        fixtures::makeDir(dir / "sub");
        std::unique_ptr<Terminal> term;
        Terminal &t = started(term, dir.path(), 24);
        const std::string listed = t.row(frameTop + 1 + browser::indexOf(dir.path(), h.name))
                                       .substr(static_cast<size_t>(nameScreenColumn));
        ASSERT_NO_FATAL_FAILURE(browser::open(t, listed));
        const std::string path = " " + dir.path() + "/" + h.shown;
        const std::string pathRow = t.row(0);
        if (path.size() < 79)
            EXPECT_EQ(pathRow, path);
        else
            EXPECT_EQ(path.substr(path.size() - pathRow.size() + 1), pathRow.substr(1));
        EXPECT_TRUE(browser::asksQuestion(t)) << t.dump();
        EXPECT_EQ(t.row(1).substr(0, 30), std::string(17, ' ') + "<Up Arrow> - ");
        t.type("v");
        EXPECT_EQ(browser::viewerRows(t)[0], "body") << t.dump();
        t.press(VTERM_KEY_LEFT);
        ASSERT_NO_FATAL_FAILURE(browser::open(t, listed));
        t.type("e");
        t.ctrl('s');
        checkPromptBox(t);
        t.press(VTERM_KEY_ENTER);
        EXPECT_EQ(fixtures::readBytes(dir / h.name), "body\n");
        EXPECT_EQ(fixtures::listNames(dir.path()).size(), 2u);
    }
}

// A directory of each name is entered by its bytes; the path line shows it
// on row 0 and the help rows below stay as they were.
TEST(HardNames, ADirectoryOfEachIsEnteredWithThePathLineOnRowZero) {
    for (const HardName &h : hardnames::allNames()) {
        SCOPED_TRACE(hardnames::traceOf(h));
        TempDir dir;
        fixtures::makeDir(dir / h.name);
        fixtures::makeFile(dir / (h.name + "/inner"));
        std::unique_ptr<Terminal> term;
        Terminal &t = started(term, dir.path(), 24);
        const std::string help1 = t.row(1);
        const std::string help2 = t.row(2);
        const std::string listed =
            t.row(frameTop + 1).substr(static_cast<size_t>(nameScreenColumn));
        ASSERT_NO_FATAL_FAILURE(browser::open(t, listed));
        const std::string path = " " + dir.path() + "/" + h.shown + "/";
        const std::string pathRow = t.row(0);
        ASSERT_LE(pathRow.size(), path.size());
        EXPECT_EQ(path.substr(path.size() - pathRow.size() + 1), pathRow.substr(1)) << t.dump();
        EXPECT_EQ(t.row(1), help1);
        EXPECT_EQ(t.row(2), help2);
        EXPECT_EQ(browser::shownNames(t), std::vector<std::string>{"inner"}) << t.dump();
    }
}

// Outside a UTF-8 locale every byte from 128 up shows as its escape.
TEST(HardNames, OutsideAUtf8LocaleHighBytesShowAsEscapes) {
    TempDir dir;
    fixtures::makeFile(dir / "caf\xc3\xa9");
    e2e::Launch l = at({dir.path()});
    l.env = {{"LC_ALL", "C"}};
    Terminal t(l);
    t.settle();
    EXPECT_EQ(browser::shownNames(t), std::vector<std::string>{"caf\\xC3\\xA9"}) << t.dump();
}

} // namespace
