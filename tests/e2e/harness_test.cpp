// Checks of the screen harness itself: colour indices, cursor, keys, exit
// status and clean-up, on dirpad and on small shell programs.

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "fixtures.h"
#include "harness.h"
#include "terminal/geometry.h"

namespace {

using e2e::Launch;
using e2e::Terminal;

Launch shell(const std::string &script, int rows = 5, int cols = 20) {
    Launch l;
    l.program = "/bin/sh";
    l.args = {"-c", script};
    l.rows = rows;
    l.cols = cols;
    return l;
}

// Everything the theme and listing tests check rests on reading palette
// indices back from cells, so it is proved first on dirpad's start-up look.
TEST(Harness, ReadsPaletteIndicesOfDirpadStartUpLook) {
    fixtures::TempDir dir;
    fixtures::makeFile(dir / "file.txt");
    Launch l;
    l.args = {dir.path()};
    Terminal t(l);
    t.settle();
    const e2e::Cell screenCell = t.cell(0, 0);
    EXPECT_EQ(screenCell.fg, 7);
    EXPECT_EQ(screenCell.bg, 4);
    EXPECT_FALSE(screenCell.fgDefault);
    const e2e::Cell frameCell = t.cell(frameTop, frameLeft);
    EXPECT_EQ(frameCell.fg, 0);
    EXPECT_EQ(frameCell.bg, 6);
    const e2e::Cell fileCell = t.cell(frameTop + 1, frameLeft + 5); // frame row 1, column 5
    EXPECT_EQ(fileCell.text, "f");
    EXPECT_EQ(fileCell.fg, 2);
    EXPECT_EQ(fileCell.bg, 6);
    EXPECT_TRUE(fileCell.reverse);
    const e2e::Cell shadowCell =
        t.cell(frameTop + 1, frameLeft + frameCols(80)); // right of the frame
    EXPECT_EQ(shadowCell.bg, 0);
    EXPECT_FALSE(t.cursor().visible);
}

TEST(Harness, DefaultColoursAndPlainIndices) {
    Terminal t(shell("printf 'a\\033[31;42mb\\033[0m'; read x"));
    t.settle();
    EXPECT_TRUE(t.cell(0, 0).fgDefault);
    EXPECT_TRUE(t.cell(0, 0).bgDefault);
    EXPECT_EQ(t.cell(0, 1).fg, 1);
    EXPECT_EQ(t.cell(0, 1).bg, 2);
    EXPECT_EQ(t.row(0), "ab");
}

TEST(Harness, KeysArriveAsTheTerminalSendsThem) {
    // od shows the bytes it read; keypad application mode is set first, as
    // curses sets it, so Up arrives as ESC O A. The harness watches its own
    // child, so the reader is exec'd in its place.
    Terminal t(shell("printf '\\033[?1h'; stty raw -echo; exec od -An -c -N4", 5, 40));
    t.settle();
    t.press(VTERM_KEY_UP);
    t.type("z");
    EXPECT_EQ(t.waitExit(), 0);
    EXPECT_EQ(t.row(0), " 033   O   A   z");
}

// A key written to the terminal reaches the program's input a moment later;
// settle must not take the program, still blocked from before, for done.
TEST(Harness, SettleWaitsUntilTheKeyHasBeenRead) {
    Terminal t(shell("stty -echo; n=0; while read -r x; do n=$((n+1)); printf '\\rgot %d' $n; done",
                     5, 20));
    t.settle();
    for (int i = 1; i <= 30; ++i) {
        t.press(VTERM_KEY_ENTER);
        ASSERT_EQ(t.row(0), "got " + std::to_string(i)) << t.dump();
    }
}

TEST(Harness, CursorPositionAndUtf8Text) {
    Terminal t(shell("printf 'caf\\303\\251\\n  x'; read x"));
    t.settle();
    EXPECT_EQ(t.row(0), "caf\xc3\xa9");
    EXPECT_EQ(t.cell(0, 3).text, "\xc3\xa9");
    EXPECT_EQ(t.cursor().row, 1);
    EXPECT_EQ(t.cursor().col, 3);
}

TEST(Harness, ReportsExitStatusAndStandardError) {
    Terminal t(shell("echo oops >&2; exit 3"));
    EXPECT_EQ(t.waitExit(), 3);
    EXPECT_EQ(t.stderrText(), "oops\n");
}

TEST(Harness, ReportsDeathBySignal) {
    Terminal t(shell("kill -TERM $$"));
    EXPECT_EQ(t.waitExit(), 128 + SIGTERM);
}

TEST(Harness, KillsTheChildWhenTheTestEnds) {
    pid_t pid = 0;
    {
        Terminal t(shell("read x"));
        t.settle();
        pid = t.pid();
        ASSERT_EQ(kill(pid, 0), 0);
    }
    EXPECT_NE(kill(pid, 0), 0); // reaped: the pid no longer names our child
}

TEST(Harness, RunsTheChildAsAnotherUser) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root, to start the child as another user";
    fixtures::TempDir dir(0755);
    Launch l = shell("id -u; read x");
    l.user = 65534;
    l.cwd = dir.path();
    Terminal t(l);
    t.settle();
    EXPECT_EQ(t.row(0), "65534");
}

TEST(Harness, AppliesResourceLimitsAndEnvironment) {
    Launch l = shell("ulimit -n; echo $FOO $TERM; read x");
    l.limits = {{RLIMIT_NOFILE, 20}};
    l.env = {{"FOO", "bar"}};
    l.term = "linux";
    Terminal t(l);
    t.settle();
    EXPECT_TRUE(e2e::rowsAre(t, 0, {"20", "bar linux"}));
}

TEST(Harness, RunsWithoutATerminal) {
    const e2e::Run r = e2e::runPlain("/bin/sh", {"-c", "echo out; echo err >&2; exit 4"});
    EXPECT_EQ(r.status, 4);
    EXPECT_EQ(r.out, "out\n");
    EXPECT_EQ(r.err, "err\n");
}

// A screen as a picture: text, marks and the cursor; and what a screen
// that differs is told as.
TEST(Harness, ComparesTheScreenWithAPicture) {
    Terminal t(
        shell("printf '\\033[7mrev\\033[0m plain\\n\\033[1mbo\\033[0;4mld\\033[0m'; read x"));
    t.settle();
    EXPECT_TRUE(e2e::expectScreen(t, R"(
        |rev plain
        :rrr
        |bold
        :bbuu^
    )"));
    EXPECT_TRUE(e2e::expectScreen(t, "|rev plain\n|bold")); // text alone
    const char *whatFails[][2] = {
        {"|rev plain\n:rr\n|bold", "row 0 marks: expected :rr\n                  got :rrr"},
        {"|rev plain\n|bolt", "row 1: expected |bolt\n            got |bold"},
        {"|rev plain\n|bold\n:????  ^", "cursor: expected at 1,6; it is at 1,4"},
        {"|rev plain", "row 1: expected |\n"},
        {"|rev plain\nbold", "picture line 2 begins with neither"},
    };
    for (const auto &[picture, told] : whatFails) {
        SCOPED_TRACE(picture);
        bool matched = true;
        EXPECT_NONFATAL_FAILURE(matched = e2e::expectScreen(t, picture), told);
        EXPECT_FALSE(matched);
    }
}

} // namespace
