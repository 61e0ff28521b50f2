// One session of the real binary under valgrind's memcheck, through every
// part of the program: the browser and its themes, the viewer, the editor
// and its save, a new file, copy and paste, and the entry keys (a new
// directory, a rename, the trash and back, a delete for ever). Any memory error, and any leak
// of ours, fails it; ncurses' own caches are suppressed (ncurses.supp).

#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "browser.h"
#include "fixtures.h"
#include "harness.h"

namespace {

using e2e::Launch;
using e2e::Terminal;
using fixtures::readBytes;

// Looked for before the session and removed after it only if it was absent then, so a file already
// at this path is not unlinked.
constexpr const char *copyTemp = "/tmp/morvaneTempFile";

// The whole log as one string. A log that cannot be opened also reads as empty text, so the exit
// status is checked apart from it.
std::string readLog() {
    std::ifstream in(DIRPAD_MEMCHECK_LOG);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Whether any screen row holds text.
bool isShown(const Terminal &t, const std::string &text) {
    // Each row is searched by itself, so text that wraps onto a second row is not found.
    for (int r = 0; r < t.rows(); ++r) {
        if (t.row(r).find(text) != std::string::npos)
            return true;
    }
    return false;
}

std::string numberedLines(int count) {
    std::string text;
    for (int i = 1; i <= count; ++i)
        text += "line " + std::to_string(i) + " of the notes\n";
    return text;
}

// Valgrind is the program launched; the real binary and its start directory come last, since
// valgrind takes its own options only before the program's path. Leaks of the three named kinds
// count as errors, and any error turns the exit status into 1. Memory still reachable at exit is
// not counted.
Launch underValgrind(const char *valgrind, const std::string &dir) {
    Launch l;
    l.program = valgrind;
    // Without this, valgrind writes its banner and summary to the log even when it finds nothing,
    // and the test's comparison with an empty log would fail.
    l.args = {"--quiet",
              "--leak-check=full",
              "--show-leak-kinds=definite,indirect,possible",
              "--errors-for-leak-kinds=definite,indirect,possible",
              "--error-exitcode=1",
              "--suppressions=" DIRPAD_SUPPRESSIONS,
              "--log-file=" DIRPAD_MEMCHECK_LOG,
              e2e::dirpadPath(),
              dir};
    l.env = {{"HOME", dir + "/home"}, {"XDG_DATA_HOME", ""}}; // the trash goes there
    return l;
}

// Starts and ends in the listing of the start directory, as the next step needs. A failed ASSERT
// leaves only this function; the test body goes on to the next step.
void browseAndView(Terminal &t) {
    for (VTermKey key : {VTERM_KEY_DOWN, VTERM_KEY_UP, VTERM_KEY_PAGEDOWN, VTERM_KEY_PAGEUP})
        t.press(key);
    for (int i = 0; i < 3; ++i)
        t.ctrl('d');
    browser::open(t, "sub");
    ASSERT_GE(browser::listedIndex(t, "inner.txt"), 0) << t.dump();
    // Back from sub to its parent, where notes.txt is listed.
    t.press(VTERM_KEY_LEFT);
    browser::open(t, "notes.txt");
    ASSERT_TRUE(isShown(t, "(e)dit or (v)iew")) << t.dump();
    t.type("v");
    ASSERT_TRUE(isShown(t, "line 1 of the notes")) << t.dump();
    for (VTermKey key :
         {VTERM_KEY_DOWN, VTERM_KEY_PAGEDOWN, VTERM_KEY_PAGEDOWN, VTERM_KEY_PAGEUP, VTERM_KEY_UP})
        t.press(key);
    // The far reaches: a find, a way to a line and to N%, End, and follow
    // mode, which a key stops.
    t.type("/of the\r");
    t.ctrl('l');
    t.type("150\r");
    t.ctrl('l');
    t.type("50%\r");
    t.type("F");
    ASSERT_TRUE(isShown(t, "Following (any key stops)")) << t.dump();
    // Up is the key that stops following; Left then leaves the viewer for the listing.
    t.press(VTERM_KEY_UP);
    t.press(VTERM_KEY_LEFT);
    ASSERT_GE(browser::listedIndex(t, "notes.txt"), 0) << t.dump();
}

void editAndSave(Terminal &t, const std::string &notes) {
    browser::open(t, "notes.txt");
    t.type("e");
    ASSERT_TRUE(isShown(t, "^S - Save")) << t.dump();
    t.type("hello");
    t.press(VTERM_KEY_ENTER);
    // Enter has split the first line after "hello". Backspace joins the halves again and Del takes
    // the "l" of "line", so the file must begin "helloine 1 of the notes". The keys after these
    // only move.
    for (VTermKey key :
         {VTERM_KEY_BACKSPACE, VTERM_KEY_DEL, VTERM_KEY_DOWN, VTERM_KEY_RIGHT, VTERM_KEY_UP,
          VTERM_KEY_LEFT, VTERM_KEY_HOME, VTERM_KEY_PAGEDOWN, VTERM_KEY_PAGEUP})
        t.press(key);
    t.ctrl('s');
    ASSERT_TRUE(isShown(t, "Save to?")) << t.dump();
    t.press(VTERM_KEY_ENTER);
    ASSERT_GE(browser::listedIndex(t, "notes.txt"), 0) << t.dump();
    EXPECT_EQ(readBytes(notes).rfind("helloine 1 of the notes\n", 0), 0U) << readBytes(notes);
}

// Runs before copyAndPaste, because its Ctrl-V counts on no copy being pending, and leaves the
// fresh.txt that entryKeys renames.
void newFileAndQuitAnEdit(Terminal &t, const std::string &fresh) {
    t.ctrl('n');
    ASSERT_TRUE(isShown(t, "Save to?")) << t.dump();
    t.type("fresh.txt");
    t.press(VTERM_KEY_ENTER);
    ASSERT_TRUE(isShown(t, "^S - Save")) << t.dump();
    t.type("fresh");
    t.ctrl('s');
    t.press(VTERM_KEY_ENTER);
    t.ctrl('v'); // with no copy pending: reads the directory again
    ASSERT_GE(browser::listedIndex(t, "fresh.txt"), 0) << t.dump();
    // The newline was not typed: the save ends the last line.
    EXPECT_EQ(readBytes(fresh), "fresh\n");
    browser::open(t, "fresh.txt");
    t.type("e");
    t.type("unsaved");
    t.ctrl('c'); // asks first: the text is unsaved
    ASSERT_TRUE(isShown(t, "unsaved: ^C again quits, ^S saves")) << t.dump();
    t.ctrl('c');
    ASSERT_GE(browser::listedIndex(t, "fresh.txt"), 0) << t.dump();
    EXPECT_EQ(readBytes(fresh), "fresh\n");
}

// Needs the edit of editAndSave: the pasted file is known by its leading "hello".
void copyAndPaste(Terminal &t, const std::string &pasted) {
    browser::highlight(t, "notes.txt");
    t.ctrl('p');
    browser::open(t, "sub");
    t.ctrl('v');
    ASSERT_GE(browser::listedIndex(t, "notes.txt"), 0) << t.dump();
    EXPECT_EQ(readBytes(pasted).rfind("hello", 0), 0U);
    t.press(VTERM_KEY_LEFT);
}

void entryKeys(Terminal &t, const std::string &dir) {
    t.type("+");
    ASSERT_TRUE(isShown(t, "New directory:")) << t.dump();
    t.type("made");
    t.press(VTERM_KEY_ENTER);
    ASSERT_TRUE(isShown(t, "made the directory made")) << t.dump();
    browser::highlight(t, "fresh.txt");
    t.type("r");
    ASSERT_TRUE(isShown(t, "Rename to:")) << t.dump();
    // The prompt already holds the old name with the cursor at its end, so typing "-2" gives
    // fresh.txt-2.
    t.type("-2");
    t.press(VTERM_KEY_ENTER);
    ASSERT_TRUE(isShown(t, "renamed fresh.txt to fresh.txt-2")) << t.dump();
    t.press(VTERM_KEY_DEL);
    t.type("y");
    ASSERT_TRUE(isShown(t, "fresh.txt-2 moved to the trash")) << t.dump();
    t.type("u");
    ASSERT_TRUE(isShown(t, "fresh.txt-2 put back from the trash")) << t.dump();
    browser::highlight(t, "made");
    t.type("D");
    t.type("y");
    ASSERT_TRUE(isShown(t, "deleted made")) << t.dump();
    // The bytes have come through the rename and the trip to the trash and back.
    EXPECT_EQ(readBytes(dir + "/fresh.txt-2"), "fresh\n");
}

TEST(Memcheck, ASessionThroughEveryPartHasNoMemoryErrorsNorLeaks) {
    const char *valgrind = std::getenv("DIRPAD_VALGRIND");
    if (valgrind == nullptr)
        GTEST_SKIP() << "DIRPAD_VALGRIND names no valgrind (make memcheck sets it)";
    fixtures::TempDir dir;
    fixtures::makeFile(dir / "notes.txt", numberedLines(200));
    fixtures::makeDir(dir / "sub");
    fixtures::makeFile(dir / "sub/inner.txt", "inner\n");
    fixtures::makeDir(dir / "home");
    // Asked before the program starts, since the session's own copy may create the file.
    const bool hadCopyTemp = access(copyTemp, F_OK) == 0;
    {
        Terminal t(underValgrind(valgrind, dir.path()));
        t.settle();
        ASSERT_GE(browser::listedIndex(t, "notes.txt"), 0) << t.dump() << readLog();
        browseAndView(t);
        editAndSave(t, dir / "notes.txt");
        newFileAndQuitAnEdit(t, dir / "fresh.txt");
        copyAndPaste(t, dir / "sub/notes.txt");
        entryKeys(t, dir.path());
        t.type("q");
        EXPECT_EQ(t.waitExit(), 0) << "valgrind found errors: see below";
    }
    // Read only after the program has ended, when leaks have been reported too.
    EXPECT_EQ(readLog(), "");
    if (!hadCopyTemp)
        unlink(copyTemp);
}

} // namespace
