// Screen tests of the viewer's far reaches: End on a file that wraps or
// shrinks, the search from the first byte shown, the way to a line or to
// N% of the file, and follow mode on a growing, truncated or replaced file.

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "browser.h"
#include "fixtures.h"
#include "harness.h"
#include "viewerscreen.h"

namespace {

using browser::viewerRows;
using e2e::Terminal;
using viewerscreen::makeSparse;
using viewerscreen::numberedLines;
using viewerscreen::pastTwoGiB;
using viewerscreen::shownLines;
using viewerscreen::windowFrom;

class ViewerReach : public viewerscreen::Viewer {};

// End fills the last page when the line at its top wraps: that line shows
// only its last rows, and Up brings back its first.
TEST_F(ViewerReach, EndFillsTheLastPageWhenItsTopLineWraps) {
    std::string text = numberedLines(5);
    const std::string wide = std::string(69, 'a') + std::string(69, 'b') + "cc";
    text += wide + "\n" + numberedLines(14, 7);
    Terminal &t = view(text);
    press(VTERM_KEY_END);
    std::vector<std::string> expected = {std::string(69, 'b'), "cc"};
    for (const std::string &row : windowFrom(7, 20))
        if (expected.size() < shownLines)
            expected.push_back(row);
    EXPECT_EQ(t.row(3), "Line 6") << t.dump();
    EXPECT_EQ(viewerRows(t), expected) << t.dump();
    press(VTERM_KEY_UP);
    EXPECT_EQ(t.row(3), "Line 6");
    EXPECT_EQ(viewerRows(t)[0], std::string(69, 'a')) << t.dump();
    press(VTERM_KEY_UP);
    EXPECT_EQ(t.row(3), "Line 5");
    EXPECT_EQ(viewerRows(t)[0], "line05");
}

// End on a 2 GB file that shrinks to 50,000 bytes while its lines are
// counted: the count that the shrink cut short is no line number; the file
// is read again as it now is, and Up and Page Up count from there. The
// tests' file system holds the count's read at 1 MiB until the shrink.
TEST_F(ViewerReach, EndOnAFileThatShrinksDuringTheCount) {
    fixtures::makeDir(dir / "back");
    fixtures::makeDir(dir / "mnt");
    std::string head;
    char line[16];
    for (int i = 1; i <= 5000; ++i) {
        std::snprintf(line, sizeof line, "line%05d\n", i);
        head += line;
    }
    ASSERT_EQ(head.size(), 50000u);
    makeSparse(dir / "back/big", head, pastTwoGiB, "\n" + numberedLines(20));
    const fixtures::FuseMount mounted(dir / "mnt", dir / "back", "holdat=1048576");
    if (!mounted.isMounted())
        GTEST_SKIP() << mounted.whyNot();
    viewPath(dir / "mnt/big");
    term->sendUnsettled("\x1bOF"); // End, as the keypad sends it
    term->waitUntil([](const Terminal &s) { return s.row(3) == "Line ?"; },
                    "End showed no last page before its count");
    ASSERT_EQ(truncate((dir / "back/big").c_str(), 50000), 0);
    term->waitUntil([](const Terminal &s) { return s.row(3) != "Line ?"; },
                    "the count did not end after the shrink");
    term->settle();
    EXPECT_EQ(term->row(3), "Line 4985") << term->dump();
    EXPECT_EQ(viewerRows(*term)[0], "line04985");
    EXPECT_EQ(viewerRows(*term)[shownLines - 1], "line05000");
    term->press(VTERM_KEY_UP);
    EXPECT_EQ(term->row(3), "Line 4984");
    EXPECT_EQ(viewerRows(*term)[0], "line04984");
    term->press(VTERM_KEY_PAGEUP);
    EXPECT_EQ(term->row(3), "Line 4962");
    EXPECT_EQ(viewerRows(*term)[0], "line04962");
}

// On a file system that serves every read slowly (300 ms), End's count
// and a search show their progress and stop at Esc or Ctrl-C, each long
// before their reads would come to the byte the file system holds until
// the file is cut: the spans shrink to what the file system serves between
// two looks at the keys, not the bytes a page cache serves.
TEST_F(ViewerReach, ALongReadOnASlowFileSystemShowsItsProgressAndStops) {
    fixtures::makeDir(dir / "back");
    fixtures::makeDir(dir / "mnt");
    constexpr off_t held = 48 << 20;
    // One long line last, so that End's last page takes few reads.
    makeSparse(dir / "back/big", numberedLines(20), 64 << 20,
               "\n" + std::string(2000, 'x') + "needle\n");
    const fixtures::FuseMount mounted(dir / "mnt", dir / "back",
                                      "slow,holdat=" + std::to_string(held));
    if (!mounted.isMounted())
        GTEST_SKIP() << mounted.whyNot();
    struct Case {
        const char *what;
        const char *keys;     // what starts the read (after "/needle" for a search)
        const char *progress; // row 3 while it runs
        const char *stop;     // the key that stops it
        const char *after;    // row 3 once stopped
    };
    const Case cases[] = {
        {"End's count, Esc", "\x1bOF", "Counting lines...", "\x1b", "Line ?"},
        {"End's count, Ctrl-C as the signal", "\x1bOF", "Counting lines...", "\x03", "Line ?"},
        {"a search, Esc", "/needle\r", "Searching...", "\x1b", "Line 1"},
        {"a search, Ctrl-C as the key", "/needle\r", "Searching...", "\x03", "Line 1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        viewPath(dir / "mnt/big");
        term->sendUnsettled(c.keys);
        term->waitUntil([&](const Terminal &s) { return s.row(3).rfind(c.progress, 0) == 0; },
                        "no progress showed");
        term->sendUnsettled(c.stop);
        term->waitUntil([&](const Terminal &s) { return s.row(3) == c.after; },
                        "the read did not stop");
        EXPECT_TRUE(term->running());
        term.reset();
    }
    ASSERT_EQ(truncate((dir / "back/big").c_str(), held), 0); // nothing held past the test
}

// One line of 40 rows of 69 cells, each row its own letter, "XYZ" on rows
// 20 and 30, with no newline: the search starts at the first byte shown, so
// a match on the first shown row or anywhere in a one-line file is found;
// n and N go on from the match last found while the view stays there.
TEST_F(ViewerReach, TheSearchStartsAtTheFirstByteShown) {
    std::string line;
    for (int row = 0; row < 40; ++row)
        line += std::string(69, static_cast<char>('a' + row % 26));
    for (const int row : {20, 30})
        line.replace(static_cast<size_t>(row * 69 + 30), 3, "XYZ");
    const auto rowText = [](int row) {
        std::string text(69, static_cast<char>('a' + row % 26));
        return row == 20 || row == 30 ? text.replace(30, 3, "XYZ") : text;
    };
    struct Case {
        const char *what;
        int downs;        // Down presses first: the view on that row of the line
        const char *keys; // then typed; "\x01" is Up
        int first;        // the row of the line shown first after them
        const char *notice;
    };
    const Case cases[] = {
        {"a one-line file from its start", 0, "/XYZ\n", 20, ""},
        {"n goes on from the match", 0, "/XYZ\nn", 30, ""},
        {"N goes back from the match", 0, "/XYZ\nnN", 20, ""},
        {"an empty field goes on from the match", 0, "/XYZ\n/\n", 30, ""},
        {"a match on the first shown row", 20, "/XYZ\n", 20, ""},
        {"a match on a row below", 21, "/XYZ\n", 30, ""},
        {"none after the last", 30, "/XYZ\nn", 30, "Not found: XYZ"},
        {"? from the first shown row goes back", 30, "?XYZ\n", 20, ""},
        {"n after a move starts from the view", 0, "/XYZ\n\x01n", 20, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Terminal &t = view(line);
        press(VTERM_KEY_DOWN, c.downs);
        for (const char *k = c.keys; *k != '\0'; ++k) {
            if (*k == '\x01')
                t.press(VTERM_KEY_UP);
            else if (*k == '\n')
                t.press(VTERM_KEY_ENTER);
            else
                t.type(std::string(1, *k));
        }
        EXPECT_EQ(viewerRows(t)[0], rowText(c.first)) << t.dump();
        EXPECT_EQ(t.row(3), "Line 1");
        EXPECT_EQ(t.row(23), c.notice);
    }
}

// The prompt of "?" says which way it looks.
TEST_F(ViewerReach, TheBackwardPromptSaysSo) {
    Terminal &t = view(numberedLines(30));
    t.type("?");
    EXPECT_NE(t.dump().find("Find backwards:"), std::string::npos) << t.dump();
    t.press(VTERM_KEY_ESCAPE);
    t.type("/");
    EXPECT_NE(t.dump().find("Find:"), std::string::npos) << t.dump();
    EXPECT_EQ(t.dump().find("Find backwards:"), std::string::npos);
}

// Ctrl-L's "Go to line:": a number shows that line first, one past the
// last line the last page; N% the line that holds the byte at that fraction
// of the file (7 bytes a line here: 50% is byte 350, on line 51); anything
// else is refused with a notice and the view stays.
TEST_F(ViewerReach, GoesToALineOrAFractionOfTheFile) {
    struct Case {
        const char *asked;
        const char *status; // row 3 after it
        const char *first;  // the first shown row
        const char *notice;
    };
    const Case cases[] = {
        {"50", "Line 50", "line50", ""},
        {" 7 ", "Line 7", "line07", ""},
        {"0", "Line 1", "line01", ""},
        {"100", "Line 100", "line100", ""},
        {"101", "Line 85", "line85", ""},
        {"99999999999", "Line 85", "line85", ""},
        {"50%", "Line 51", "line51", ""},
        {"0%", "Line 1", "line01", ""},
        {"100%", "Line 100", "line100", ""},
        {"abc", "Line 3", "line03", "not a line number or N%: abc"},
        {"150%", "Line 3", "line03", "not a line number or N%: 150%"},
        {"-4", "Line 3", "line03", "not a line number or N%: -4"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.asked);
        Terminal &t = view(numberedLines(100));
        press(VTERM_KEY_DOWN, 2);
        t.ctrl('l');
        EXPECT_NE(t.dump().find("Go to line:"), std::string::npos) << t.dump();
        t.type(c.asked);
        t.press(VTERM_KEY_ENTER);
        EXPECT_EQ(t.row(3), c.status) << t.dump();
        EXPECT_EQ(viewerRows(t)[0], c.first);
        EXPECT_EQ(t.row(23), c.notice);
        // The keys go on from there.
        press(VTERM_KEY_UP);
        EXPECT_EQ(lineShown(), std::max(std::atoi(c.status + 5) - 1, 1));
    }
    // Esc cancels the prompt: the view stays.
    Terminal &t = view(numberedLines(100));
    t.ctrl('l');
    t.type("50");
    t.press(VTERM_KEY_ESCAPE);
    EXPECT_EQ(t.row(3), "Line 1");
    // Back from a line reached: read back from it.
    for (const char *asked : {"90\r", "80\r"}) {
        t.ctrl('l');
        t.type(asked);
    }
    EXPECT_EQ(t.row(3), "Line 80");
    EXPECT_EQ(viewerRows(t), windowFrom(80, 100));
    // An empty file's size says what it holds: every fraction is line 1.
    Terminal &empty = view("", "empty.txt");
    empty.ctrl('l');
    empty.type("50%\r");
    EXPECT_EQ(empty.row(3), "Line 1") << empty.dump();
    EXPECT_EQ(empty.row(23), "");
}

// On a file past 2 GiB: a line past its long hole, counted through it, and
// 50%, which lies inside the hole's line (line 4).
TEST_F(ViewerReach, GoesToALineAndToHalfOfALargeSparseFile) {
    const std::string path = dir / "big";
    makeSparse(path, "head1\nhead2\nhead3\n", pastTwoGiB, "\n" + numberedLines(20));
    viewPath(path);
    term->ctrl('l');
    term->type("10\r");
    EXPECT_EQ(term->row(3), "Line 10") << term->dump();
    EXPECT_EQ(viewerRows(*term)[0], "line06");
    term->ctrl('l');
    term->type("50%\r");
    EXPECT_EQ(term->row(3), "Line 4") << term->dump();
    // The hole's line, zero bytes longer than the frame, draws as blank.
    EXPECT_EQ(viewerRows(*term), std::vector<std::string>(shownLines));
    term->press(VTERM_KEY_UP);
    EXPECT_EQ(term->row(3), "Line 3");
    EXPECT_EQ(viewerRows(*term)[0], "head3");
}

// N% shows its line at once and counts its number after: Esc stops the
// count, leaving "Line ?" while the keys go on from there. A file whose
// size says nothing refuses N%, and goes to a line number by reading it.
TEST_F(ViewerReach, APercentShowsItsLineBeforeItsNumber) {
    const std::string path = longReadFile("head1\n", "\n" + numberedLines(20));
    if (path.empty())
        GTEST_SKIP() << whyNoLongRead();
    viewPath(path);
    term->ctrl('l');
    term->type("100%");
    term->sendRaw("\r\x1b"); // Enter, then a lone Esc while the count runs
    EXPECT_EQ(term->row(3), "Line ?") << term->dump();
    EXPECT_EQ(viewerRows(*term)[0], "line20");
    term->press(VTERM_KEY_UP);
    EXPECT_EQ(term->row(3), "Line ?");
    EXPECT_EQ(viewerRows(*term)[0], "line19");
    term.reset();
    const std::string copy = fixtures::readBytes("/proc/cpuinfo");
    if (std::count(copy.begin(), copy.end(), '\n') < 40)
        GTEST_SKIP() << "/proc/cpuinfo has too few lines here";
    viewPath("/proc/cpuinfo");
    term->ctrl('l');
    term->type("50%\r");
    EXPECT_EQ(term->row(23), "cannot go to 50% of cpuinfo: its size is not known") << term->dump();
    EXPECT_EQ(term->row(3), "Line 1");
    term->ctrl('l');
    term->type("30\r");
    EXPECT_EQ(term->row(3), "Line 30") << term->dump();
}

// Adds the bytes at the file's end, as a program writing a log does.
void append(const std::string &path, const std::string &bytes) {
    const int fd = open(path.c_str(), O_WRONLY | O_APPEND);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    close(fd);
}

constexpr const char *following = "Following (any key stops)";

// F shows the last page, then follows the file: lines written to it show
// as they come, with their numbers, and a new size keeps following. The key
// wait is untimed (each key here settles only when the program waits with
// no timeout): the file is watched, not polled. Any key stops following
// and then acts.
TEST_F(ViewerReach, FollowsAFileAsItGrows) {
    Terminal &t = view(numberedLines(30));
    t.type("F");
    EXPECT_EQ(t.row(3), following) << t.dump();
    EXPECT_EQ(viewerRows(t), windowFrom(15, 30));
    append(dir / "file.txt", numberedLines(5, 31));
    t.waitUntil([](const Terminal &s) { return viewerRows(s)[shownLines - 1] == "line35"; },
                "the lines written did not show");
    t.settle();
    EXPECT_EQ(viewerRows(t), windowFrom(20, 35));
    EXPECT_EQ(t.row(3), following);
    t.resize(30, 80); // 22 lines show now
    EXPECT_EQ(t.row(3), following) << t.dump();
    EXPECT_EQ(viewerRows(t).back(), "line35");
    t.resize(24, 80);
    EXPECT_EQ(viewerRows(t), windowFrom(20, 35)) << t.dump();
    t.press(VTERM_KEY_UP);
    EXPECT_EQ(t.row(3), "Line 19");
    EXPECT_EQ(viewerRows(t), windowFrom(19, 35));
    // No longer following: what is written now waits for a key that draws.
    append(dir / "file.txt", numberedLines(2, 36));
    t.press(VTERM_KEY_RIGHT); // a pass that only redraws
    EXPECT_EQ(t.row(3), "Line 19");
    EXPECT_EQ(viewerRows(t), windowFrom(19, 37));
}

// A followed file that is truncated, replaced by another renamed over it,
// or rotated (moved away, a new one made under its name) is opened again by
// its path and shown from its first line, with a notice; what is written to
// the new file then shows too.
TEST_F(ViewerReach, FollowsATruncatedOrReplacedFileFromItsStart) {
    struct Case {
        const char *what;
        const char *notice;
    };
    const Case cases[] = {
        {"truncated", "file.txt was truncated: following it from line 1"},
        {"replaced", "file.txt was replaced: following it from line 1"},
        {"rotated", "file.txt was replaced: following it from line 1"},
    };
    const std::string path = dir / "file.txt";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Terminal &t = view(numberedLines(30));
        t.type("F");
        ASSERT_EQ(t.row(3), following) << t.dump();
        const std::string what = c.what;
        if (what == "truncated") {
            fixtures::makeFile(path, numberedLines(3, 101));
        } else if (what == "replaced") {
            fixtures::makeFile(dir / "new.txt", numberedLines(3, 101));
            ASSERT_EQ(rename((dir / "new.txt").c_str(), path.c_str()), 0);
        } else {
            ASSERT_EQ(rename(path.c_str(), (dir / "file.txt.1").c_str()), 0);
            fixtures::makeFile(path, numberedLines(3, 101));
        }
        t.waitUntil([](const Terminal &s) { return viewerRows(s)[0] == "line101"; },
                    "the new file did not show from its start");
        append(path, "line104\n");
        t.waitUntil([](const Terminal &s) { return viewerRows(s)[3] == "line104"; },
                    "the lines written to the new file did not show");
        t.settle();
        std::vector<std::string> expected(shownLines);
        for (int i = 0; i < 4; ++i)
            expected[static_cast<size_t>(i)] = "line" + std::to_string(101 + i);
        EXPECT_EQ(viewerRows(t), expected) << t.dump();
        EXPECT_EQ(t.row(3), following);
        EXPECT_EQ(t.row(23), c.notice);
        t.press(VTERM_KEY_DOWN); // stops following; the notice goes with the key
        EXPECT_EQ(t.row(3), "Line 1");
        EXPECT_EQ(t.row(23), "");
        std::remove((dir / "file.txt.1").c_str());
    }
}

// An empty file is followed as it comes to hold lines.
TEST_F(ViewerReach, FollowsAnEmptyFileAsItFills) {
    Terminal &t = view("");
    t.type("F");
    EXPECT_EQ(t.row(3), following) << t.dump();
    append(dir / "file.txt", numberedLines(20));
    t.waitUntil([](const Terminal &s) { return viewerRows(s)[shownLines - 1] == "line20"; },
                "the lines written did not show");
    t.settle();
    EXPECT_EQ(viewerRows(t), windowFrom(5, 20));
    t.press(VTERM_KEY_HOME);
    EXPECT_EQ(t.row(3), "Line 1");
}

// On a FUSE file system a change behind the server sends no inotify event:
// the followed file is looked at every half second there. The key wait is
// then timed, so the keys go unsettled and the screen is waited for.
TEST_F(ViewerReach, FollowsAFileChangedWhereNoWatchSeesIt) {
    fixtures::makeDir(dir / "back", 0755);
    fixtures::makeDir(dir / "mnt", 0755);
    fixtures::makeFile(dir / "back/log", numberedLines(30));
    const fixtures::FuseMount mounted(dir / "mnt", dir / "back", "-");
    if (!mounted.isMounted())
        GTEST_SKIP() << mounted.whyNot();
    viewPath(dir / "mnt/log");
    term->sendUnsettled("F");
    term->waitUntil([](const Terminal &s) { return s.row(3) == following; }, "F did not follow");
    // Twice: the first lines may come before the wait, which then shows
    // them at once; the second come while it waits.
    for (const int last : {35, 40}) {
        append(dir / "back/log", numberedLines(5, last - 4));
        const std::string lastRow = "line" + std::to_string(last);
        term->waitUntil(
            [&lastRow](const Terminal &s) { return viewerRows(s)[shownLines - 1] == lastRow; },
            "the lines written behind the server did not show");
    }
    EXPECT_EQ(viewerRows(*term), windowFrom(25, 40));
    term->sendUnsettled("\x1bOA"); // Up, as the keypad sends it
    term->waitUntil([](const Terminal &s) { return s.row(3) == "Line 24"; },
                    "Up did not stop following");
    term->settle();
    EXPECT_EQ(viewerRows(*term), windowFrom(24, 40));
}

// A file whose size says nothing cannot be followed.
TEST_F(ViewerReach, FollowIsRefusedForAFileWhoseSizeSaysNothing) {
    viewPath("/proc/cpuinfo");
    term->type("F");
    EXPECT_EQ(term->row(23), "cannot follow cpuinfo: its size is not known") << term->dump();
    EXPECT_EQ(term->row(3), "Line 1");
}

} // namespace
