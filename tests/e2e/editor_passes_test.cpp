// The editor's screens against those of the same editor built to draw every
// pass from scratch, keeping nothing from one pass to the next: the same
// keys, pastes and resizes on both, and every cell, attribute and the cursor
// compared after each step.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "fixtures.h"
#include "harness.h"

namespace {

using e2e::Launch;
using e2e::Terminal;

// One step of a script: a key, bytes sent in one write, or a new size.
struct Step {
    // A step does one thing. The helpers below set one member and leave the others at values that
    // mean "not this kind".
    VTermKey key = VTERM_KEY_NONE;
    std::string bytes;
    int rows = 0; // with cols, a resize
    int cols = 0;
};

Step key(VTermKey k) {
    return Step{k, "", 0, 0};
}
Step send(const std::string &bytes) {
    return Step{VTERM_KEY_NONE, bytes, 0, 0};
}
Step resize(int rows, int cols) {
    return Step{VTERM_KEY_NONE, "", rows, cols};
}

// n must not be negative: the cast would turn it into a huge count and the vector would throw.
std::vector<Step> times(int n, const Step &s) {
    return std::vector<Step>(static_cast<size_t>(n), s);
}

// Joins the parts of a script in order. The left side is taken by value, so a chain of + moves one
// growing vector along.
std::vector<Step> operator+(std::vector<Step> a, const std::vector<Step> &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

void apply(Terminal &t, const Step &s) {
    // Size first, then key, then bytes: a step with both rows and a key would only resize.
    if (s.rows > 0)
        t.resize(s.rows, s.cols);
    else if (s.key != VTERM_KEY_NONE)
        t.press(s.key);
    else
        t.sendRaw(s.bytes);
}

bool sameCell(const e2e::Cell &a, const e2e::Cell &b) {
    // The default flags count as well as the colours, so a cell in the terminal's default colour
    // differs from one set explicitly to the same value.
    return a.text == b.text && a.reverse == b.reverse && a.bold == b.bold &&
           a.underline == b.underline && a.fg == b.fg && a.bg == b.bg &&
           a.fgDefault == b.fgDefault && a.bgDefault == b.bgDefault;
}

::testing::AssertionResult sameScreen(const Terminal &kept, const Terminal &fresh) {
    // Only kept's size bounds the loops, so both terminals must have the same size. compareScreens
    // sees to that by giving every resize to both.
    for (int r = 0; r < kept.rows(); ++r) {
        for (int c = 0; c < kept.cols(); ++c) {
            if (!sameCell(kept.cell(r, c), fresh.cell(r, c)))
                return ::testing::AssertionFailure()
                       << "cell " << r << "," << c << " differs\nkept:\n"
                       << kept.dump() << "\nfrom scratch:\n"
                       << fresh.dump();
        }
    }
    if (kept.cursor().row != fresh.cursor().row || kept.cursor().col != fresh.cursor().col)
        return ::testing::AssertionFailure()
               << "cursor " << kept.cursor().row << "," << kept.cursor().col << " against "
               << fresh.cursor().row << "," << fresh.cursor().col << "\n"
               << kept.dump();
    return ::testing::AssertionSuccess();
}

// Everything but the program and path stays at Launch's defaults, so both editors start on equal
// screens.
Launch driverOn(const char *program, const std::string &path) {
    Launch l;
    l.program = program;
    l.args = {path};
    return l;
}

// Runs the script on both editors, each on its own copy of the text.
void compareScreens(const std::string &text, const std::vector<Step> &script) {
    fixtures::TempDir dir;
    // The two paths differ, so a script must not open the save prompt: it shows the path, and the
    // screens would differ for that alone.
    const std::string keptFile = dir / "kept.txt";
    const std::string freshFile = dir / "fresh.txt";
    fixtures::makeFile(keptFile, text);
    fixtures::makeFile(freshFile, text);
    Terminal kept(driverOn(EDITOR_DRIVER, keptFile));
    Terminal fresh(driverOn(FRESH_DRIVER, freshFile));
    kept.settle();
    fresh.settle();
    ASSERT_TRUE(sameScreen(kept, fresh)) << "at the start";
    // Two blank screens would also compare equal. Row 6 holds the first line of text, so this
    // shows that there is something to compare.
    ASSERT_NE(kept.row(6), "") << "the editor shows its text\n" << kept.dump();
    for (size_t i = 0; i < script.size(); ++i) {
        apply(kept, script[i]);
        apply(fresh, script[i]);
        // Stops at the first difference, as later steps would only repeat it. i counts single
        // steps of the joined script: after times(3, ...) the next step is 3.
        ASSERT_TRUE(sameScreen(kept, fresh)) << "after step " << i;
    }
}

std::string repeated(const std::string &piece, int count) {
    std::string text;
    for (int i = 0; i < count; ++i)
        text += piece;
    return text;
}

// Lines with tabs, control bytes, wide characters and a broken sequence.
const std::string mixed = "a\tb\x01"
                          "c \xe6\xbc\xa2\xe5\xad\x97 wide\n"
                          "\x7f\x1b[31mnot red\n\n   \n" +
                          repeated("\xe6\xbc\xa2x", 30) + "\n\xc3(broken\n" +
                          repeated("line with words\n", 40);

TEST(EditorPasses, TypingPastingAndPagingDrawWhatAPassFromScratchDraws) {
    // The first write is five characters in seven bytes, and four Backspaces leave only its "x".
    // Later "q\xc3" ends in a lead byte with nothing to complete it, and Left then moves back from
    // there.
    const std::vector<Step> script =
        times(3, key(VTERM_KEY_DOWN)) + std::vector<Step>{send("xy\t\xe6\xbc\xa2z")} +
        times(4, key(VTERM_KEY_BACKSPACE)) + times(3, key(VTERM_KEY_PAGEDOWN)) +
        std::vector<Step>{send(repeated("pasted \x02 text\n", 30)), key(VTERM_KEY_DEL)} +
        times(20, key(VTERM_KEY_PAGEDOWN)) + times(6, key(VTERM_KEY_PAGEUP)) +
        std::vector<Step>{key(VTERM_KEY_ENTER), send("q\xc3"), key(VTERM_KEY_LEFT)} +
        times(12, key(VTERM_KEY_UP)) + times(8, key(VTERM_KEY_BACKSPACE));
    compareScreens(mixed, script);
}

TEST(EditorPasses, ASingleLongLineDrawsWhatAPassFromScratchDraws) {
    // 400 pieces of 20 bytes make 8000 bytes without a newline, so all paging happens inside one
    // wrapped line. Enter after "typed" splits it; the first Backspace joins it again and the next
    // two erase "ed".
    const std::string line = repeated("0123456789abcdef\t\xe6\xbc\xa2", 400);
    const std::vector<Step> script =
        times(5, key(VTERM_KEY_RIGHT)) + std::vector<Step>{send("typed"), key(VTERM_KEY_ENTER)} +
        times(3, key(VTERM_KEY_BACKSPACE)) + times(30, key(VTERM_KEY_PAGEDOWN)) +
        std::vector<Step>{send(repeated("more of the line ", 200))} +
        times(10, key(VTERM_KEY_PAGEUP)) + std::vector<Step>{key(VTERM_KEY_DEL), send("\n")};
    compareScreens(line, script);
}

TEST(EditorPasses, ResizesDrawWhatAPassFromScratchDraws) {
    // Each new width wraps the text at other places, so rows remembered from the old width no
    // longer hold. Keys come between most resizes, so that drawing also goes on from a resized
    // screen.
    const std::vector<Step> script =
        times(4, key(VTERM_KEY_PAGEDOWN)) +
        std::vector<Step>{resize(30, 60), send("after\ta resize"), resize(24, 80),
                          key(VTERM_KEY_PAGEUP), resize(18, 100)} +
        times(5, key(VTERM_KEY_DOWN)) + std::vector<Step>{send(repeated("\xe6\xbc\xa2", 50))} +
        std::vector<Step>{resize(24, 80)} + times(3, key(VTERM_KEY_PAGEDOWN));
    // The added line of 500 bytes is wider than the window at each of these sizes, so its wrapping
    // depends on the width.
    compareScreens(mixed + repeated("x", 500) + "\n", script);
}

} // namespace
