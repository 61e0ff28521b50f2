// Screen tests of following the terminal's size: every mode laid out again as
// a fresh start at the new size shows it, with what the user was doing kept,
// the notice while the terminal is too small, and a storm of sizes.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "browser.h"
#include "fixtures.h"
#include "harness.h"

namespace {

using e2e::Launch;
using e2e::Terminal;
using fixtures::TempDir;

struct Size {
    int rows;
    int cols;
};

constexpr Size startSize{24, 80};
constexpr const char *notice = "dirpad needs a terminal of at least 40x13";
constexpr int fileLines = 100; // lines of the viewed and edited file
constexpr int entries = 40;    // f00 to f39 in the listed directory

// startQuestion and startEditor: started on notes.txt itself, its question
// and the editor opened from it, before the path line was ever shown.
enum class Mode {
    browser,
    viewer,
    question,
    editor,
    savePrompt,
    newFilePrompt,
    startQuestion,
    startEditor
};

const char *nameOf(Mode m) {
    switch (m) {
    case Mode::browser: return "browser";
    case Mode::viewer: return "viewer";
    case Mode::question: return "question";
    case Mode::editor: return "editor";
    case Mode::savePrompt: return "savePrompt";
    case Mode::newFilePrompt: return "newFilePrompt";
    case Mode::startQuestion: return "startQuestion";
    case Mode::startEditor: return "startEditor";
    }
    return "?";
}

bool isEditorMode(Mode m) {
    return m == Mode::editor || m == Mode::savePrompt || m == Mode::startEditor;
}

// "line001\n" to "line100\n".
std::string numberedLines() {
    std::string text;
    char line[32];
    for (int i = 1; i <= fileLines; ++i) {
        std::snprintf(line, sizeof line, "line%03d\n", i);
        text += line;
    }
    return text;
}

std::string lineName(int n) {
    char line[32];
    std::snprintf(line, sizeof line, "line%03d", n);
    return line;
}

// Every cell of the screen as its text, colours and reverse video, one
// string a row; rows in skip are left out.
std::vector<std::string> layoutCells(const Terminal &t, const std::vector<int> &skip = {}) {
    std::vector<std::string> rows;
    for (int r = 0; r < t.rows(); ++r) {
        if (std::find(skip.begin(), skip.end(), r) != skip.end())
            continue;
        std::string row;
        for (int c = 0; c < t.cols(); ++c) {
            const e2e::Cell cell = t.cell(r, c);
            row += cell.text + "/" + std::to_string(cell.fg) + (cell.reverse ? "r" : "") + "/" +
                   std::to_string(cell.bg) + " ";
        }
        rows.push_back(row);
    }
    return rows;
}

class Resize : public ::testing::Test {
  protected:
    void SetUp() override {
        fixtures::makeDir(listDir());
        fixtures::makeEntries(listDir(), entries);
        fixtures::makeDir(fileDir());
        fixtures::makeFile(notes(), numberedLines());
    }
    // Where the browser and Ctrl-N cases list, and where the file cases open
    // notes.txt from a listing of one name.
    std::string listDir() const { return dir / "list"; }
    std::string fileDir() const { return dir / "files"; }
    std::string notes() const { return dir / "files/notes.txt"; }

    // Starts dirpad on the directory at the size and brings it to the mode:
    // the viewer three lines down, the editor's cursor two rows down, the
    // Ctrl-N prompt with "new" typed.
    std::unique_ptr<Terminal> startIn(Mode m, Size s) {
        const bool listing = m == Mode::browser || m == Mode::newFilePrompt;
        const bool onFile = m == Mode::startQuestion || m == Mode::startEditor;
        Launch l = browser::at({listing ? listDir() : onFile ? notes() : fileDir()});
        l.rows = s.rows;
        l.cols = s.cols;
        auto t = std::make_unique<Terminal>(l);
        t->settle();
        if (m == Mode::startEditor) {
            t->type("e");
            browser::pressTimes(*t, VTERM_KEY_DOWN, 2);
        }
        if (onFile)
            return t;
        if (m == Mode::newFilePrompt) {
            t->ctrl('n');
            t->type("new");
        }
        if (listing)
            return t;
        browser::open(*t, "notes.txt");
        if (m == Mode::question)
            return t;
        if (m == Mode::viewer) {
            t->type("v");
            browser::pressTimes(*t, VTERM_KEY_DOWN, 3);
            return t;
        }
        t->type("e");
        browser::pressTimes(*t, VTERM_KEY_DOWN, 2);
        if (m == Mode::savePrompt)
            t->ctrl('s');
        return t;
    }

    // The resized screen equals a fresh start at its size in the same mode,
    // cell by cell, and so does the cursor where one is shown. The editor's
    // status rows (1 and 3) tell the cursor as placed, where a fresh start
    // tells it one key late, and are checked by the cases.
    void expectLayoutOfFreshStart(Mode m, const Terminal &t) {
        const auto fresh = startIn(m, Size{t.rows(), t.cols()});
        const std::vector<int> skip = isEditorMode(m) ? std::vector<int>{1, 3} : std::vector<int>{};
        EXPECT_EQ(layoutCells(t, skip), layoutCells(*fresh, skip))
            << nameOf(m) << " at " << t.cols() << "x" << t.rows() << ", resized:\n"
            << t.dump() << "fresh:\n"
            << fresh->dump();
        if (isEditorMode(m) || m == Mode::newFilePrompt) {
            EXPECT_EQ(t.cursor().row, fresh->cursor().row) << t.dump();
            EXPECT_EQ(t.cursor().col, fresh->cursor().col) << t.dump();
        }
    }

    TempDir dir;
};

// What the frame should show in each mode after the resizes, and that the
// next key acts on the new geometry.
void expectModeKept(Mode m, Terminal &t, const std::string &listDir, const std::string &notes) {
    const int fh = t.rows() - 7;
    switch (m) {
    case Mode::browser: {
        std::vector<std::string> page = fixtures::listNames(listDir);
        page.resize(static_cast<size_t>(fh - 1));
        EXPECT_EQ(browser::shownNames(t), page) << t.dump();
        EXPECT_EQ(browser::highlightedIndex(t), 0) << t.dump();
        browser::pressTimes(t, VTERM_KEY_DOWN, fh + 2);
        EXPECT_EQ(browser::highlightedIndex(t), fh - 2) << "Down stops at the last row\n"
                                                        << t.dump();
        break;
    }
    case Mode::viewer: {
        EXPECT_EQ(t.row(3), "Line 4");
        EXPECT_EQ(browser::frameText(t, 1, browser::viewerColumn), lineName(4)) << t.dump();
        EXPECT_EQ(browser::frameText(t, fh - 1, browser::viewerColumn), lineName(fh + 2))
            << t.dump();
        t.press(VTERM_KEY_PAGEDOWN);
        const int step = fh - 5;
        EXPECT_EQ(t.row(3), "Line " + std::to_string(4 + step)) << t.dump();
        break;
    }
    case Mode::question:
    case Mode::startQuestion:
        // On one row where it fits from column 5; otherwise on two at the
        // frame's foot, the letters to type whole on the second.
        if (browser::frameWidth(t) >= 5 + 43) {
            EXPECT_EQ(browser::frameText(t, 5, 5), browser::question) << t.dump();
        } else {
            const int second = std::min(5, fh - 2) + 1;
            const int column = std::min(5, browser::frameWidth(t) - 28);
            EXPECT_EQ(browser::frameText(t, second - 1, column), "Do you want to") << t.dump();
            EXPECT_EQ(browser::frameText(t, second, column), "(e)dit or (v)iew this file?")
                << t.dump();
        }
        t.type("v");
        EXPECT_EQ(browser::frameText(t, fh - 1, browser::viewerColumn), lineName(fh - 1))
            << t.dump();
        break;
    case Mode::editor:
    case Mode::startEditor:
    case Mode::savePrompt: {
        if (m != Mode::savePrompt) {
            EXPECT_EQ(t.row(1), " 3,1") << "the status tells the cursor shown\n" << t.dump();
        }
        if (m == Mode::savePrompt)
            t.ctrl('c'); // back to editing, with the cursor where it was
        EXPECT_EQ(t.cursor().row, frameTop + 3) << t.dump();
        EXPECT_EQ(t.cursor().col, frameLeft + 1) << t.dump();
        t.type("X");
        EXPECT_EQ(browser::frameText(t, 3, 1), "X" + lineName(3)) << t.dump();
        t.ctrl('s');
        t.press(VTERM_KEY_ENTER);
        std::string want = numberedLines();
        want.insert(2 * 8, "X");
        EXPECT_EQ(fixtures::readBytes(notes), want);
        break;
    }
    case Mode::newFilePrompt:
        t.type("er");
        t.press(VTERM_KEY_ENTER);
        t.type("hi");
        t.ctrl('s');
        t.press(VTERM_KEY_ENTER);
        EXPECT_EQ(fixtures::readBytes(listDir + "/newer"), "hi\n") << t.dump();
        break;
    }
}

struct ResizeCase {
    const char *name;
    std::vector<Size> sizes; // one resize after another
};

const ResizeCase resizeCases[] = {
    {"GrowAndBack", {{30, 100}, {24, 80}}},    {"Shrink", {{18, 60}}}, {"Smallest", {{13, 40}}},
    {"TooSmallAndBack", {{10, 30}, {24, 80}}}, {"Grow", {{40, 120}}},
};

TEST_F(Resize, EveryModeLooksAsAFreshStartAndKeepsItsState) {
    for (const Mode m :
         {Mode::browser, Mode::viewer, Mode::question, Mode::editor, Mode::savePrompt,
          Mode::newFilePrompt, Mode::startQuestion, Mode::startEditor}) {
        for (const ResizeCase &c : resizeCases) {
            SCOPED_TRACE(std::string(nameOf(m)) + " " + c.name);
            fixtures::makeFile(notes(), numberedLines());
            std::remove((listDir() + "/newer").c_str());
            const auto t = startIn(m, startSize);
            for (const Size s : c.sizes)
                t->resize(s.rows, s.cols);
            expectLayoutOfFreshStart(m, *t);
            expectModeKept(m, *t, listDir(), notes());
        }
    }
}

// Each colour theme is painted afresh at the new size, shadow included.
TEST_F(Resize, TheThemeOnScreenIsKept) {
    for (int presses = 1; presses <= 3; ++presses) {
        SCOPED_TRACE(std::to_string(presses) + " Ctrl-D");
        const auto t = startIn(Mode::browser, startSize);
        for (int i = 0; i < presses; ++i)
            t->ctrl('d');
        t->resize(30, 100);
        const auto fresh = startIn(Mode::browser, Size{30, 100});
        for (int i = 0; i < presses; ++i)
            fresh->ctrl('d');
        EXPECT_EQ(layoutCells(*t), layoutCells(*fresh)) << t->dump();
        EXPECT_EQ(browser::backgrounds(*t), browser::backgrounds(*fresh));
    }
}

// The highlight on the frame's last row, and a shrink that leaves that row
// off the frame: the page moves on until the name sits on the new last row.
TEST_F(Resize, AShrinkKeepsTheHighlightedNameOnTheNewLastRow) {
    const auto t = startIn(Mode::browser, startSize);
    browser::pressTimes(*t, VTERM_KEY_DOWN, 15);
    ASSERT_EQ(browser::highlightedIndex(*t), 15);
    const std::string name = browser::shownNames(*t)[15];
    t->resize(18, 60);
    EXPECT_EQ(browser::highlightedIndex(*t), 9) << t->dump();
    EXPECT_EQ(browser::shownNames(*t)[9], name) << t->dump();
    const int offset = browser::indexOf(listDir(), name) - 9;
    const std::vector<std::string> names = fixtures::listNames(listDir());
    const std::vector<std::string> page(names.begin() + offset, names.begin() + offset + 10);
    EXPECT_EQ(browser::shownNames(*t), page) << t->dump();
    t->press(VTERM_KEY_UP); // Up moves within the page kept
    EXPECT_EQ(browser::shownNames(*t)[8], names[static_cast<size_t>(offset + 8)]);
    EXPECT_EQ(browser::highlightedIndex(*t), 8) << t->dump();
}

// A shrink and a grow keep the highlighted name whatever the directory's
// stream order: on a disk file system "." and ".." fall anywhere in it,
// and a large directory holds them anywhere on a page.
TEST_F(Resize, TheHighlightedNameSurvivesAShrinkAndAGrowOnEveryFileSystem) {
    const struct {
        const char *type;
        const char *options;
        int entries;
    } systems[] = {{"tmpfs", "size=4m", 40}, {"ext4", "", 40}, {"ext4", "-N 2048", 1500}};
    for (const auto &fs : systems) {
        SCOPED_TRACE(std::string(fs.type) + " with " + std::to_string(fs.entries) + " entries");
        const std::string mnt = dir / (std::string("mnt-") + fs.type + std::to_string(fs.entries));
        fixtures::makeDir(mnt);
        const fixtures::ScratchMount mounted(mnt, fs.type, fs.options);
        if (!mounted.isMounted()) {
            std::printf("skipped on %s: mounting needs root and the right to mount\n", fs.type);
            continue;
        }
        fixtures::makeEntries(mnt, fs.entries, "entry");
        for (const int downs : {14, 5}) {
            Launch l = browser::at({mnt});
            Terminal t(l);
            t.settle();
            browser::pressTimes(t, VTERM_KEY_DOWN, downs);
            if (fs.entries > 100)
                browser::pressTimes(t, VTERM_KEY_PAGEDOWN, 700);
            const int row = browser::highlightedIndex(t);
            ASSERT_GE(row, 0) << t.dump();
            const std::string name = browser::shownNames(t)[static_cast<size_t>(row)];
            t.resize(13, 40);
            ASSERT_GE(browser::highlightedIndex(t), 0) << t.dump();
            EXPECT_EQ(browser::shownNames(t)[static_cast<size_t>(browser::highlightedIndex(t))],
                      name)
                << t.dump();
            t.resize(24, 80);
            t.press(VTERM_KEY_ENTER);
            // Where the stream puts lost+found on the page, that is the name kept.
            struct stat st {};
            const bool isDir = stat((mnt + "/" + name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
            EXPECT_EQ(t.row(0), browser::pathLine(mnt + "/" + name + (isDir ? "/" : "")))
                << t.dump();
            EXPECT_EQ(browser::asksQuestion(t), !isDir) << t.dump();
        }
    }
}

// The editor laid out again: the cursor on textPos's cell by the wrapping
// rule at the new width, topLine moved as little as shows it, the status
// for the cursor shown, and the next key acting there.
TEST_F(Resize, TheEditorPlacesTheCursorOnItsTextPosition) {
    struct Case {
        const char *name;
        std::string text;
        std::vector<VTermKey> keys; // from the start of the text
        Size size;
        std::vector<std::string> frameTop; // frame rows 1 on, from column 1
        int cursorRow;                     // window row and column after the resize
        int cursorCol;
        std::string saved; // after typing X and saving
    };
    const std::string longLine(100, 'a');
    std::vector<VTermKey> fourteenDowns(14, VTERM_KEY_DOWN);
    std::vector<VTermKey> rightsAlong(80, VTERM_KEY_RIGHT);
    const Case cases[] = {
        {"CursorBelowTheNewLastRow",
         numberedLines(),
         fourteenDowns,
         {18, 60},
         {lineName(7), lineName(8)},
         9,
         1,
         [] {
             std::string t = numberedLines();
             return t.insert(14 * 8, "X");
         }()},
        {"LineWrapsAtTheNewWidth",
         longLine + "\n",
         rightsAlong,
         {18, 60},
         {longLine.substr(0, 49), longLine.substr(49, 49), "aa"},
         2,
         32,
         std::string(80, 'a') + "X" + std::string(20, 'a') + "\n"},
        {"EmptyLineAfterTheFinalNewline",
         "abc\n",
         {VTERM_KEY_RIGHT, VTERM_KEY_RIGHT, VTERM_KEY_RIGHT, VTERM_KEY_RIGHT},
         {30, 100},
         {"abc", ""},
         2,
         1,
         "abc\nX\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fixtures::makeFile(notes(), c.text);
        Launch l = browser::at({notes()});
        Terminal t(l);
        t.settle();
        t.type("e");
        for (const VTermKey key : c.keys)
            t.press(key);
        t.resize(c.size.rows, c.size.cols);
        for (size_t i = 0; i < c.frameTop.size(); ++i)
            EXPECT_EQ(browser::frameText(t, static_cast<int>(i) + 1, 1), c.frameTop[i]) << t.dump();
        EXPECT_EQ(t.cursor().row, frameTop + c.cursorRow) << t.dump();
        EXPECT_EQ(t.cursor().col, frameLeft + c.cursorCol) << t.dump();
        EXPECT_EQ(t.row(1), " " + std::to_string(c.cursorRow) + "," + std::to_string(c.cursorCol));
        t.type("X");
        t.ctrl('s');
        t.press(VTERM_KEY_ENTER);
        EXPECT_EQ(fixtures::readBytes(notes()), c.saved);
    }
}

// A shrink and a grow back to the size the editor started at, then the
// editor left: curses resized the frame under it meanwhile, so the browser
// lays its frame out again even though the size is the one it had.
TEST_F(Resize, TheListingAfterAnEditorResizedAndBackIsAsAfterOneNeverResized) {
    const Size start{30, 100};
    const auto resized = startIn(Mode::editor, start);
    resized->resize(20, 50);
    resized->resize(start.rows, start.cols);
    resized->ctrl('c');
    const auto still = startIn(Mode::editor, start);
    still->ctrl('c');
    EXPECT_EQ(layoutCells(*resized), layoutCells(*still)) << "resized:\n"
                                                          << resized->dump() << "never resized:\n"
                                                          << still->dump();
}

// A resize signal at the size the screen has (a multiplexer attaching
// again) leaves every cell and the cursor as they were, in every mode; in
// the editor a display line just filled keeps the cursor after it rather
// than on the next line's first cell.
TEST_F(Resize, ASignalAtTheSameSizeChangesNothing) {
    struct Case {
        const char *name;
        Mode mode;
        bool fromFile; // started on notes.txt, which fills the first display line
    };
    const Case cases[] = {
        {"Browser", Mode::browser, false},
        {"Viewer", Mode::viewer, false},
        {"Question", Mode::question, false},
        {"NewFilePrompt", Mode::newFilePrompt, false},
        {"QuestionOfTheStartFile", Mode::question, true},
        {"EditorOfTheStartFile", Mode::editor, true},
        {"SavePromptOfTheStartFile", Mode::savePrompt, true},
    };
    const std::vector<int> rowsAboveTheFrame = {0, 1, 2, 3, 4};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fixtures::makeFile(notes(), numberedLines());
        std::unique_ptr<Terminal> t;
        if (c.fromFile) {
            t = std::make_unique<Terminal>(browser::at({notes()}));
            t->settle();
        } else {
            t = startIn(c.mode, startSize);
        }
        if (c.mode == Mode::browser)
            browser::pressTimes(*t, VTERM_KEY_DOWN, 3);
        std::vector<std::string> editorCells;
        e2e::Cursor editorCursor;
        if (c.fromFile && isEditorMode(c.mode)) {
            t->type("e");
            t->type(std::string(static_cast<size_t>(startSize.cols - 11), 'x'));
            // A full first row: the cursor on the byte after it, at the next row's start.
            ASSERT_EQ(t->cursor().col, frameLeft + 1) << t->dump();
            editorCells = layoutCells(*t, rowsAboveTheFrame);
            editorCursor = t->cursor();
            if (c.mode == Mode::savePrompt)
                t->ctrl('s');
        }
        const std::vector<std::string> before = layoutCells(*t);
        const e2e::Cursor cursor = t->cursor();
        t->signalSameSize();
        EXPECT_EQ(layoutCells(*t), before) << t->dump();
        EXPECT_EQ(t->cursor().row, cursor.row) << t->dump();
        EXPECT_EQ(t->cursor().col, cursor.col) << t->dump();
        if (c.mode == Mode::savePrompt) {
            // The editor underneath kept its text and cursor too. Above the
            // window, the status rows tell the cursor one key late (Ctrl-S was
            // that key) and the closed box leaves its top row blank.
            t->ctrl('c');
            EXPECT_EQ(layoutCells(*t, rowsAboveTheFrame), editorCells) << t->dump();
            EXPECT_EQ(t->cursor().row, editorCursor.row) << t->dump();
            EXPECT_EQ(t->cursor().col, editorCursor.col) << t->dump();
        }
    }
}

// The notice while the terminal is too small, in the default colours and
// broken at spaces onto more rows where one does not hold it; "q" ends the
// browser and the viewer there.
TEST_F(Resize, TooSmallShowsTheNoticeAndQEndsTheBrowserAndViewer) {
    for (const Mode m : {Mode::browser, Mode::viewer}) {
        SCOPED_TRACE(nameOf(m));
        const auto t = startIn(m, startSize);
        t->resize(12, 80);
        e2e::expectScreen(*t, "|" + std::string(notice));
        EXPECT_TRUE(t->cell(0, 0).bgDefault);
        EXPECT_TRUE(t->cell(0, 0).fgDefault);
        EXPECT_TRUE(t->cell(5, 70).bgDefault);
        t->resize(6, 20);
        e2e::expectScreen(*t, R"(
            |dirpad needs a
            |terminal of at least
            |40x13
        )");
        t->press(VTERM_KEY_DOWN);
        EXPECT_TRUE(t->running());
        t->type("q");
        EXPECT_EQ(t->waitExit(), 0);
    }
}

// While too small the editor, the prompt and the question take no key; when
// the size comes back, what was there before comes back unchanged.
TEST_F(Resize, TooSmallDiscardsKeysInTheEditorPromptAndQuestion) {
    for (const Mode m : {Mode::question, Mode::editor, Mode::savePrompt, Mode::newFilePrompt,
                         Mode::startQuestion}) {
        SCOPED_TRACE(nameOf(m));
        fixtures::makeFile(notes(), numberedLines());
        std::remove((listDir() + "/newer").c_str());
        const auto t = startIn(m, startSize);
        t->resize(10, 39);
        EXPECT_EQ(t->row(0), "dirpad needs a terminal of at least") << t->dump();
        EXPECT_EQ(t->row(1), "40x13") << t->dump();
        t->type("qvexy");
        t->press(VTERM_KEY_ENTER);
        if (isEditorMode(m) ||
            m == Mode::newFilePrompt) { // at the question Ctrl-C is the interrupt
            t->ctrl('c');
            t->ctrl('s');
        }
        EXPECT_TRUE(t->running());
        EXPECT_EQ(t->row(0), "dirpad needs a terminal of at least") << t->dump();
        EXPECT_EQ(t->row(1), "40x13") << t->dump();
        t->resize(24, 80);
        expectLayoutOfFreshStart(m, *t);
        expectModeKept(m, *t, listDir(), notes());
    }
}

// A terminal lost, or the program told to end, while too small ends it as
// at any size: the editor's changed text is kept in the recovery file, with
// the save prompt open or not; elsewhere nothing is written.
TEST_F(Resize, ALostTerminalEndsTheProgramWhileTooSmall) {
    const std::string home = dir / "home";
    fixtures::makeDir(home);
    for (const bool byTerm : {false, true}) {
        for (const Mode m :
             {Mode::browser, Mode::question, Mode::editor, Mode::savePrompt, Mode::newFilePrompt}) {
            SCOPED_TRACE(std::string(nameOf(m)) + (byTerm ? " SIGTERM" : " hang-up"));
            fixtures::makeFile(notes(), numberedLines());
            const bool listing = m == Mode::browser || m == Mode::newFilePrompt;
            Launch l = browser::at({listing ? listDir() : notes()});
            l.ignoreHangup = !byTerm; // reads fail instead of the signal ending it
            l.env = {{"HOME", home}};
            Terminal t(l);
            t.settle();
            if (isEditorMode(m)) {
                t.type("e");
                t.type("typed");
            }
            if (m == Mode::savePrompt)
                t.ctrl('s');
            if (m == Mode::newFilePrompt) {
                t.ctrl('n');
                t.type("new");
            }
            t.resize(8, 30);
            ASSERT_EQ(t.row(0), "dirpad needs a terminal of at") << t.dump();
            ASSERT_EQ(t.row(1), "least 40x13") << t.dump();
            if (byTerm) {
                kill(t.pid(), SIGTERM);
                EXPECT_EQ(t.waitExit(), 128 + SIGTERM);
            } else {
                t.hangUp();
                EXPECT_EQ(t.waitExit(), 0);
            }
            EXPECT_EQ(fixtures::readBytes(notes()), numberedLines());
            std::vector<std::string> files = {"notes.txt"};
            if (isEditorMode(m)) {
                files.push_back("notes.txt.save");
                EXPECT_EQ(fixtures::readBytes(notes() + ".save"), "typed" + numberedLines());
            }
            std::vector<std::string> there = fixtures::listNames(fileDir());
            std::sort(there.begin(), there.end());
            EXPECT_EQ(there, files);
            EXPECT_EQ(fixtures::listNames(home), std::vector<std::string>{});
            EXPECT_EQ(fixtures::listNames(listDir()).size(), static_cast<size_t>(entries));
            std::remove((notes() + ".save").c_str());
        }
    }
}

// Dozens of sizes in a row, down to a single cell, end on the screen of a
// fresh start at the last size, with the editor's text and cursor kept.
TEST_F(Resize, AStormOfSizesEndsOnAFreshScreenWithNothingLost) {
    for (const Mode m : {Mode::browser, Mode::editor, Mode::savePrompt}) {
        SCOPED_TRACE(nameOf(m));
        fixtures::makeFile(notes(), numberedLines());
        const auto t = startIn(m, startSize);
        for (int i = 0; i < 40; ++i) {
            const int rows = 1 + (i * 7) % 45;
            const int cols = 1 + (i * 23) % 150;
            t->resize(rows, cols);
        }
        t->resize(1, 1);
        t->resize(24, 80);
        expectLayoutOfFreshStart(m, *t);
        expectModeKept(m, *t, listDir(), notes());
    }
}

} // namespace
