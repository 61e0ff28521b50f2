// Screen tests of a window that curses cannot create: the program leaves
// curses and ends with status 1 and a message, the editor first keeping
// changed text in its recovery file. A shim loaded before curses refuses
// the one window each case names.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>

#include "browser.h"
#include "fixtures.h"
#include "harness.h"

namespace {

using e2e::Launch;
using e2e::Terminal;
using fixtures::TempDir;

constexpr const char *lostWindowText = "dirpad: cannot create a window\n";

// What a case does before the refused window is asked for.
enum class Steps {
    none,       // start-up itself
    resize,     // a new size
    newFile,    // Ctrl-N
    edit,       // "e" at the question
    editResize, // "e", a typed byte, a new size
    editSave,   // "e", a typed byte, Ctrl-S
};

struct Case {
    const char *name;
    bool onFile;       // started on the file rather than its directory
    const char *fails; // which window is refused: "top left n", the n-th made there
    Steps steps;
    bool changed; // the editor's text was changed: the recovery file keeps it
};

// At 80x24 the frame and the editor's window are made at row 5, column 5,
// and the prompt's box at row 4, column 15.
const Case cases[] = {
    {"TheFrameAtStartUp", false, "5 5 1", Steps::none, false},
    {"TheFrameAfterANewSize", false, "5 5 2", Steps::resize, false},
    {"TheNewFilePrompt", false, "4 15 1", Steps::newFile, false},
    {"TheEditorsWindow", true, "5 5 2", Steps::edit, false},
    {"TheEditorsWindowAfterANewSize", true, "5 5 3", Steps::editResize, true},
    {"TheSavePrompt", true, "4 15 1", Steps::editSave, true},
};

void PrintTo(const Case &c, std::ostream *out) {
    *out << c.name;
}

void takeSteps(Terminal &t, Steps steps) {
    switch (steps) {
    case Steps::none: break;
    case Steps::resize: t.resize(30, 100); break;
    case Steps::newFile: t.ctrl('n'); break;
    case Steps::edit: t.type("e"); break;
    case Steps::editResize:
        t.type("eX");
        t.resize(30, 100);
        break;
    case Steps::editSave:
        t.type("eX");
        t.ctrl('s');
        break;
    }
}

// The sanitizers' runtime would refuse to run behind a library loaded before it.
std::string sanitizerOptions() {
    const char *kept = std::getenv("ASAN_OPTIONS");
    return std::string(kept != nullptr ? kept : "") + ":verify_asan_link_order=0";
}

class LostWindow : public ::testing::TestWithParam<Case> {};

TEST_P(LostWindow, EndsWithStatusOneAndAMessageKeepingChangedText) {
    const Case &c = GetParam();
    TempDir dir;
    const std::string notes = dir / "notes.txt";
    fixtures::makeFile(notes, "first line\n");
    Launch l = browser::at({c.onFile ? notes : dir.path()});
    l.env = {{"LD_PRELOAD", FAIL_WINDOW_SHIM},
             {"DIRPAD_TEST_FAIL_WINDOW", c.fails},
             {"ASAN_OPTIONS", sanitizerOptions()}};
    Terminal t(l);
    t.settle();
    takeSteps(t, c.steps);
    EXPECT_EQ(t.waitExit(), 1) << t.dump();
    EXPECT_EQ(fixtures::readBytes(notes), "first line\n");
    if (c.changed) {
        EXPECT_EQ(fixtures::readBytes(notes + ".save"), "Xfirst line\n");
        EXPECT_EQ(t.stderrText(), "dirpad: the changed text of " + notes + " is kept in " + notes +
                                      ".save\n" + lostWindowText);
    } else {
        EXPECT_FALSE(std::filesystem::exists(notes + ".save"));
        EXPECT_EQ(t.stderrText(), lostWindowText);
    }
}

INSTANTIATE_TEST_SUITE_P(Refused, LostWindow, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<Case> &info) {
                             return std::string(info.param.name);
                         });

} // namespace
