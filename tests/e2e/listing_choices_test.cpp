// Screen tests of what the listing shows and how: the four orders and the
// hidden names with the path line's note of them, the size and time
// columns, a copy refused for a name that names another file since it was
// listed, and Ctrl-L's "Go to:" with its Tab completion.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "browser.h"
#include "fixtures.h"
#include "harness.h"

namespace {

using browser::at;
using browser::frameText;
using browser::pathLine;
using browser::shownNames;
using e2e::Launch;
using e2e::Terminal;
using fixtures::TempDir;

void setTimes(const std::string &path, time_t when) {
    const timespec times[2] = {{when, 0}, {when, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

// a10, a9, B, .h, a directory and a link, with distinct sizes and times.
void makeOrderFixture(const TempDir &dir) {
    fixtures::makeFile(dir / "a10", std::string(300, 'x'));
    fixtures::makeFile(dir / "a9", std::string(20, 'x'));
    fixtures::makeFile(dir / "B", std::string(4000, 'x'));
    fixtures::makeFile(dir / ".h");
    fixtures::makeDir(dir / "dir");
    fixtures::makeLink("a9", dir / "link");
    const std::pair<const char *, time_t> times[] = {{"link", 6000}, {"B", 5000},  {"a9", 4000},
                                                     {"dir", 3000},  {".h", 2000}, {"a10", 1000}};
    for (const auto &[name, when] : times)
        setTimes(dir / name, when);
}

std::string notice(const Terminal &t) {
    return t.row(t.rows() - 1);
}

// "s" steps through the orders and back, "." hides the names that begin
// with "." and shows them again; the path line says what differs from the
// directory's own order with every name, and the highlight stays on its name.
TEST(ListingOrders, EachOrderAndTheHiddenNames) {
    TempDir dir;
    makeOrderFixture(dir);
    Terminal t(at({dir.path()}));
    t.settle();
    const std::string path = pathLine(dir.path() + "/");
    const std::vector<std::string> stream = fixtures::listNames(dir.path());
    EXPECT_EQ(shownNames(t), stream);
    EXPECT_EQ(t.row(0), path);
    const struct {
        const char *keys;
        const char *label;
        std::vector<std::string> names;
    } steps[] = {
        {"s", "  [name]", {"dir", ".h", "a9", "a10", "B", "link"}},
        {".", "  [name, no hidden]", {"dir", "a9", "a10", "B", "link"}},
        {"s", "  [time, no hidden]", {"link", "B", "a9", "dir", "a10"}},
        {".", "  [time]", {"link", "B", "a9", "dir", ".h", "a10"}},
        {"s", "  [size]", {"dir", "B", "a10", "a9", "link", ".h"}},
    };
    browser::highlight(t, "a9");
    for (const auto &step : steps) {
        t.type(step.keys);
        EXPECT_EQ(shownNames(t), step.names) << step.label;
        EXPECT_EQ(t.row(0), path + step.label);
        EXPECT_EQ(browser::highlightedIndex(t), browser::listedIndex(t, "a9")) << step.label;
    }
    t.type("s");
    EXPECT_EQ(shownNames(t), stream);
    EXPECT_EQ(t.row(0), path);
    // A file viewed has no note after its path.
    t.type("s");
    browser::open(t, "a9");
    t.type("v");
    EXPECT_EQ(t.row(0), pathLine(dir.path() + "/a9"));
    t.press(VTERM_KEY_LEFT);
    EXPECT_EQ(t.row(0), path + "  [name]");
    t.type("sss");
    // The choices last for the run: the next directory is listed so too.
    t.type("s.");
    browser::open(t, "dir");
    fixtures::makeFile(dir / "dir/.x");
    fixtures::makeFile(dir / "dir/Y2");
    fixtures::makeFile(dir / "dir/y10");
    t.type(".."); // read again: shown, then hidden
    EXPECT_EQ(shownNames(t), (std::vector<std::string>{"Y2", "y10"}));
    EXPECT_EQ(t.row(0), pathLine(dir.path() + "/dir/") + "  [name, no hidden]");
}

// Home, End and a find work on the listing as shown, sorted.
TEST(ListingOrders, HomeEndAndFindFollowTheOrderShown) {
    TempDir dir;
    for (int i = 1; i <= 40; ++i)
        fixtures::makeFile(dir / ("n" + std::to_string(i)));
    Terminal t(at({dir.path()}));
    t.settle();
    t.type("s");
    t.press(VTERM_KEY_HOME);
    EXPECT_EQ(frameText(t, 1, browser::nameColumn), "n1");
    EXPECT_EQ(frameText(t, 2, browser::nameColumn), "n2");
    t.press(VTERM_KEY_END);
    EXPECT_EQ(browser::highlightedIndex(t), browser::shownRows - 1);
    EXPECT_EQ(browser::listedIndex(t, "n40"), browser::shownRows - 1);
    EXPECT_EQ(browser::listedIndex(t, "n25"), 0);
    t.press(VTERM_KEY_HOME);
    EXPECT_EQ(browser::listedIndex(t, "n1"), 0);
    EXPECT_EQ(browser::highlightedIndex(t), 0);
    t.type("/n33");
    t.press(VTERM_KEY_ENTER);
    EXPECT_EQ(browser::highlightedIndex(t), browser::listedIndex(t, "n33"));
    EXPECT_EQ(browser::listedIndex(t, "n33"), browser::shownRows - 1);
}

// The names kept hold only while the directory is as it was read: a name
// added meanwhile shows at the next key that loads a page.
TEST(ListingOrders, ANameAddedMeanwhileShowsAtTheNextPage) {
    TempDir dir;
    for (int i = 10; i < 40; ++i)
        fixtures::makeFile(dir / ("n" + std::to_string(i)));
    // Changed long before the read, so that only the change below says to read it again.
    setTimes(dir.path(), time(nullptr) - 3600);
    Terminal t(at({dir.path()}));
    t.settle();
    t.type("s");
    t.press(VTERM_KEY_HOME);
    t.press(VTERM_KEY_PAGEDOWN);
    EXPECT_EQ(frameText(t, 1, browser::nameColumn), "n11");
    fixtures::makeFile(dir / "n0");
    t.press(VTERM_KEY_PAGEUP);
    EXPECT_EQ(frameText(t, 1, browser::nameColumn), "n0");
    EXPECT_EQ(frameText(t, 2, browser::nameColumn), "n10");
}

// Sizes and times read on a slow file system show their progress, and Esc
// stops the read: the listing falls back to the directory's own order.
TEST(ListingOrders, EscStopsAReadOfSizesAndTimes) {
    TempDir root;
    fixtures::makeDir(root / "back");
    fixtures::makeDir(root / "mnt");
    fixtures::makeEntries(root / "back", 20, "a");
    for (int i = 0; i < 4; ++i)
        fixtures::makeFile(root / ("back/zslow" + std::to_string(i)));
    const fixtures::FuseMount mounted(root / "mnt", root / "back", "slowstat=zslow");
    if (!mounted.isMounted())
        GTEST_SKIP() << mounted.whyNot();
    Terminal t(at({root.path()}));
    t.settle();
    // In name order the slow names lie past the first page, so only the
    // read of sizes and times looks at them.
    t.type("s");
    browser::open(t, "mnt");
    EXPECT_EQ(frameText(t, 1, browser::nameColumn), "a00");
    t.sendUnsettled("s");
    t.waitUntil(
        [](const Terminal &s) { return s.row(3).rfind("Reading sizes and times...", 0) == 0; },
        "the progress of the read");
    t.sendUnsettled("\x1b");
    t.waitUntil([](const Terminal &s) { return notice(s) == "sorting stopped: directory order"; },
                "the read stopped");
    t.settle();
    EXPECT_EQ(t.row(0), pathLine(root.path() + "/mnt/"));
    // The highlight stays on its name, now on the frame's last row.
    const std::vector<std::string> stream = fixtures::listNames(root / "mnt");
    const auto at = std::find(stream.begin(), stream.end(), "a00");
    ASSERT_NE(at, stream.end());
    EXPECT_EQ(shownNames(t), std::vector<std::string>(at - (browser::shownRows - 1), at + 1));
    EXPECT_EQ(browser::highlightedIndex(t), browser::shownRows - 1);
}

// A file of 1.2M dated long ago, one of 4.0K written today, a directory and
// a name too long for the room left before the columns.
class Details : public ::testing::Test {
  protected:
    void SetUp() override {
        const int fd = open((dir / "big").c_str(), O_WRONLY | O_CREAT, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(ftruncate(fd, 1258291), 0);
        close(fd);
        fixtures::makeFile(dir / "today", std::string(4096, 't'));
        fixtures::makeDir(dir / "sub");
        fixtures::makeFile(dir / "a-long-name.txt", "12345");
        struct tm when {};
        when.tm_year = 120;
        when.tm_mon = 0;
        when.tm_mday = 2;
        when.tm_hour = 12;
        when.tm_isdst = -1;
        for (const char *name : {"big", "sub", "a-long-name.txt"})
            setTimes(dir / name, mktime(&when));
        struct stat st {};
        ASSERT_EQ(stat((dir / "today").c_str(), &st), 0);
        struct tm local {};
        localtime_r(&st.st_mtime, &local);
        char clock[8];
        std::strftime(clock, sizeof clock, "%H:%M", &local);
        todayClock = clock;
    }
    // The row of name, sorted by name, in a frame width cells wide: the
    // name from column 5, cut before the columns, which end one cell
    // before the frame's edge.
    std::string row(const std::string &name, const std::string &columns, int width) const {
        std::string text = "     " + name;
        text.resize(static_cast<size_t>(width - 1) - columns.size(), ' ');
        return text + columns;
    }
    TempDir dir;
    std::string todayClock;
};

TEST_F(Details, ColumnsAt80x24) {
    Terminal t(at({dir.path()}));
    t.settle();
    t.type("si");
    EXPECT_EQ(t.row(0), pathLine(dir.path() + "/") + "  [name, details]");
    const int width = browser::frameWidth(t);
    ASSERT_EQ(width, 71);
    EXPECT_EQ(frameText(t, 1), row("sub", " DIR 2020-01-02", width));
    EXPECT_EQ(frameText(t, 2), row("a-long-name.txt", "   5 2020-01-02", width));
    EXPECT_EQ(frameText(t, 3), row("big", "1.2M 2020-01-02", width));
    EXPECT_EQ(frameText(t, 4), row("today", "4.0K      " + todayClock, width));
    // The highlight covers the name only.
    const int highlighted = frameTop + 1 + browser::highlightedIndex(t);
    EXPECT_TRUE(t.cell(highlighted, browser::nameScreenColumn).reverse);
    EXPECT_FALSE(t.cell(highlighted, frameLeft + width - 2).reverse);
    t.type("i");
    EXPECT_EQ(frameText(t, 3), "     big");
    EXPECT_EQ(t.row(0), pathLine(dir.path() + "/") + "  [name]");
}

TEST_F(Details, ColumnsAt40x13CutTheName) {
    Launch l = at({dir.path()});
    l.rows = 13;
    l.cols = 40;
    Terminal t(l);
    t.settle();
    t.type("si");
    const int width = browser::frameWidth(t);
    ASSERT_EQ(width, 31);
    EXPECT_EQ(frameText(t, 1), row("sub", " DIR 2020-01-02", width));
    EXPECT_EQ(frameText(t, 2), row("a-long-n~", "   5 2020-01-02", width));
    EXPECT_EQ(frameText(t, 3), row("big", "1.2M 2020-01-02", width));
    EXPECT_EQ(frameText(t, 4), row("today", "4.0K      " + todayClock, width));
    // A resize keeps the columns, at the new width.
    t.resize(24, 80);
    EXPECT_EQ(frameText(t, 3), row("big", "1.2M 2020-01-02", browser::frameWidth(t)));
}

// Between the listing and Ctrl-P another file takes the name (renamed over
// it, or written in place): the copy is refused, nothing is copied, and the
// listing is read again.
TEST(ActedOnAsListed, ACopyOfANameThatNamesAnotherFileIsRefused) {
    for (const bool rewritten : {false, true}) {
        TempDir dir;
        fixtures::makeFile(dir / "victim", "seen");
        fixtures::makeFile(dir / "other", "planted");
        Terminal t(at({dir.path()}));
        t.settle();
        browser::highlight(t, "victim");
        if (rewritten) {
            const int fd = open((dir / "victim").c_str(), O_WRONLY | O_APPEND);
            ASSERT_GE(fd, 0);
            ASSERT_EQ(write(fd, "!", 1), 1);
            close(fd);
        } else {
            ASSERT_EQ(rename((dir / "other").c_str(), (dir / "victim").c_str()), 0);
        }
        t.ctrl('p');
        EXPECT_EQ(notice(t), "victim changed since it was listed") << rewritten;
        EXPECT_EQ(browser::highlightedIndex(t), browser::listedIndex(t, "victim")) << rewritten;
        EXPECT_EQ(shownNames(t), fixtures::listNames(dir.path())) << rewritten;
        // Read again, the name now names what the listing shows: a paste
        // finds nothing copied.
        t.ctrl('v');
        EXPECT_EQ(notice(t), "nothing copied yet") << rewritten;
    }
}

// Ctrl-L, the path typed, Enter.
void goTo(Terminal &t, const std::string &path) {
    t.ctrl('l');
    t.type(path);
    t.press(VTERM_KEY_ENTER);
}

bool shows(const Terminal &t, const std::string &text) {
    return t.dump().find(text) != std::string::npos;
}

// The text in the "Go to:" prompt's field: two rows under its title, one
// cell right of it; "" with no prompt shown.
std::string goToField(const Terminal &t) {
    const std::string title = "Go to:";
    for (int r = 0; r + 2 < t.rows(); ++r) {
        for (int c = 0; c + 6 <= t.cols(); ++c) {
            std::string cells;
            for (int i = 0; i < 6; ++i)
                cells += t.cell(r, c + i).text;
            if (cells != title)
                continue;
            std::string field;
            for (int i = 1; i <= 36 && c + i < t.cols(); ++i)
                field += t.cell(r + 2, c + i).text;
            return field.substr(0, field.find_last_not_of(' ') + 1);
        }
    }
    return "";
}

// A place under the directory shown, under the home directory, a file (its
// directory listed, the file highlighted), and one that does not exist.
TEST(GoTo, APathRelativeUnderHomeAFileAndAMissingOne) {
    fixtures::PrivateHome home;
    TempDir dir;
    fixtures::makeDir(dir / "sub");
    fixtures::makeEntries(dir / "sub", 30);
    fixtures::makeFile(dir / "sub/zz-last");
    fixtures::makeDir(home.path() + "/docs");
    fixtures::makeFile(home.path() + "/docs/note");
    Launch l = at({dir.path()});
    l.env.emplace_back("HOME", home.path());
    Terminal t(l);
    t.settle();
    goTo(t, "sub");
    EXPECT_EQ(t.row(0), pathLine(dir.path() + "/sub/"));
    EXPECT_EQ(browser::highlightedIndex(t), 0);
    goTo(t, "~/docs");
    EXPECT_EQ(t.row(0), pathLine(home.path() + "/docs/"));
    EXPECT_EQ(shownNames(t), std::vector<std::string>{"note"});
    goTo(t, dir.path() + "/sub/zz-last");
    EXPECT_EQ(t.row(0), pathLine(dir.path() + "/sub/"));
    EXPECT_EQ(browser::highlightedIndex(t), browser::listedIndex(t, "zz-last"));
    EXPECT_GE(browser::listedIndex(t, "zz-last"), 0);
    goTo(t, "../nowhere");
    EXPECT_EQ(notice(t), "../nowhere does not exist");
    // The prompt stays, with the path, to be mended; Esc leaves it.
    EXPECT_EQ(goToField(t), "../nowhere");
    t.press(VTERM_KEY_ESCAPE);
    t.waitUntil([](const Terminal &s) { return !shows(s, "Go to:"); }, "the prompt closed");
    EXPECT_EQ(t.row(0), pathLine(dir.path() + "/sub/"));
}

// Tab completes the last part: all of one name that fits (a directory's
// with "/"), as far as several agree with the bell; then Enter goes there.
TEST(GoTo, TabCompletesOneNameOrAsFarAsSeveralAgree) {
    TempDir dir;
    fixtures::makeDir(dir / "alpha");
    fixtures::makeDir(dir / "alpha/inner");
    fixtures::makeFile(dir / "alps");
    Terminal t(at({dir.path()}));
    t.settle();
    t.ctrl('l');
    t.type("al");
    const int bells = t.bells();
    t.press(VTERM_KEY_TAB);
    EXPECT_EQ(goToField(t), "alp");
    EXPECT_EQ(t.bells(), bells + 1);
    t.type("h");
    EXPECT_EQ(goToField(t), "alph");
    t.press(VTERM_KEY_TAB);
    EXPECT_EQ(goToField(t), "alpha/");
    t.press(VTERM_KEY_TAB);
    EXPECT_EQ(goToField(t), "alpha/inner/");
    EXPECT_EQ(t.bells(), bells + 1);
    t.press(VTERM_KEY_ENTER);
    EXPECT_EQ(t.row(0), pathLine(dir.path() + "/alpha/inner/"));
}

} // namespace
