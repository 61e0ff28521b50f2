// Screen tests of start-up: the start path, long paths, small screens, a
// missing directory and a terminal that goes away.

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "browser.h"
#include "fixtures.h"
#include "harness.h"

namespace {

using browser::at;
using browser::pathLine;
using e2e::Terminal;
using fixtures::TempDir;

class StartPath : public ::testing::Test {
  protected:
    void SetUp() override {
        fixtures::makeDir(dir / "docs");
        fixtures::makeEntries(dir / "docs", 3, "doc");
        fixtures::makeFile(dir / "notes.txt", "notes\n");
        fixtures::makeFile(dir / ".profile");
        fixtures::makeDir(dir / "-");
    }
    TempDir dir;
};

// Each case: the arguments and working directory, and the path the
// browser then shows (a directory's listing with it).
TEST_F(StartPath, FormsTheAbsolutePathFromTheArgument) {
    const std::string t = dir.path();
    struct Case {
        std::vector<std::string> args;
        std::string cwd;
        std::string shown;
    };
    const Case cases[] = {
        {{t + "/docs"}, "/", t + "/docs/"},         // absolute, gets its "/"
        {{t + "/docs/"}, "/", t + "/docs/"},        // absolute with "/"
        {{"docs"}, t, t + "/docs/"},                // relative directory
        {{"notes.txt"}, t, t + "/notes.txt"},       // relative file: file mode
        {{"."}, t, t + "/"},                        // the working directory
        {{"./docs"}, t, t + "/docs/"},              // "./" and a name
        {{".."}, t + "/docs", t + "/"},             // dots resolved
        {{"../docs/."}, t + "/docs", t + "/docs/"}, // both kinds of dot segment
        {{".profile"}, t, t + "/.profile"},         // a hidden name joins with "/"
        {{"-"}, t, t + "/-/"},                      // "-" alone is a path
        {{"--", "docs"}, t, t + "/docs/"},          // "--" ends the options
        {{"docs", "ignored"}, t, t + "/docs/"},     // further arguments are ignored
    };
    for (const Case &c : cases) {
        Terminal term(at(c.args, c.cwd));
        term.settle();
        // A file is first asked about; viewing it shows the path line.
        if (c.shown.back() != '/')
            term.type("v");
        EXPECT_EQ(term.row(0), pathLine(c.shown)) << c.args[0] << " in " << c.cwd;
        if (c.shown.back() == '/') {
            EXPECT_EQ(browser::shownNames(term), browser::topOfListing(c.shown)) << c.args[0];
        } else {
            EXPECT_EQ(term.row(3), "Line 1") << c.args[0]; // the viewer, not a listing
        }
        term.type("q");
        EXPECT_EQ(term.waitExit(), 0);
    }
}

TEST_F(StartPath, NoArgumentListsTheRoot) {
    for (const std::vector<std::string> &args :
         {std::vector<std::string>{}, std::vector<std::string>{"--"}}) {
        Terminal term(at(args, dir.path()));
        term.settle();
        EXPECT_EQ(term.row(0), pathLine("/"));
        EXPECT_EQ(browser::shownNames(term), browser::topOfListing("/"));
    }
}

TEST_F(StartPath, WorkingDirectoryRootDoublesTheSlash) {
    Terminal term(at({"dev"}, "/"));
    term.settle();
    EXPECT_EQ(term.row(0), pathLine("//dev/"));
    EXPECT_EQ(browser::shownNames(term), browser::topOfListing("/dev/"));
}

// Makes directories under base until the path, with its trailing "/", is
// exactly length bytes long; returns it.
std::string makeDeepDir(const std::string &base, size_t length) {
    std::string path = base;
    size_t want = length - 1 - path.size(); // bytes of "/name" parts still to add
    while (want > 0) {
        // At most 200 bytes a name; never leave a single byte that no "/name" fills.
        size_t nameLen = want - 1;
        if (nameLen > 200)
            nameLen = want - 201 == 1 ? 199 : 200;
        path += "/" + std::string(nameLen, 'd');
        want -= nameLen + 1;
        if (mkdir(path.c_str(), 0755) != 0)
            ADD_FAILURE() << "mkdir at " << path.size() << " bytes: " << std::strerror(errno);
    }
    return path + "/";
}

TEST(LongPaths, StartPathAtBothSidesOfTheCapacity) {
    TempDir dir;
    // 4095 bytes with the "/" that start-up adds: it fits.
    const std::string fits = makeDeepDir(dir.path(), 4095);
    ASSERT_EQ(fits.size(), 4095u);
    const std::string noSlash = fits.substr(0, fits.size() - 1);
    Terminal term(at({noSlash}));
    term.settle();
    EXPECT_EQ(term.row(0), pathLine(fits.substr(fits.size() - 78)));
    term.type("q");
    EXPECT_EQ(term.waitExit(), 0);
    // One byte more is refused: a 4096-byte argument, or a 4095-byte
    // directory that has no room for its "/".
    TempDir dir2;
    const std::string noRoom = makeDeepDir(dir2.path(), 4096);
    ASSERT_EQ(noRoom.size(), 4096u);
    for (const std::string &tooLong : {noSlash + "/x", noRoom.substr(0, 4095)}) {
        const e2e::Run r = e2e::runPlain(e2e::dirpadPath(), {tooLong});
        EXPECT_EQ(r.status, 1) << tooLong.size();
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_TRUE(r.out.empty());
    }
    // A relative argument that only fits with the working directory is refused too.
    const e2e::Run rel = e2e::runPlain(e2e::dirpadPath(), {std::string(200, 'r')}, noSlash);
    EXPECT_EQ(rel.status, 1);
    EXPECT_EQ(std::count(rel.err.begin(), rel.err.end(), '\n'), 1) << rel.err;
}

TEST(LongPaths, PathLineKeepsItsLastBytesOnRowZero) {
    TempDir dir;
    const std::string deep = makeDeepDir(dir.path(), 300);
    Terminal term(at({deep}));
    term.settle();
    EXPECT_EQ(term.row(0), pathLine(deep.substr(deep.size() - 78)));
    EXPECT_EQ(term.row(1).substr(0, 18), std::string(17, ' ') + "<");
    EXPECT_EQ(term.row(3), "");
    EXPECT_EQ(term.row(4), "");
    // A path that just fits the row is printed whole.
    TempDir dir2;
    const std::string exact = makeDeepDir(dir2.path(), 78);
    Terminal term2(at({exact}));
    term2.settle();
    EXPECT_EQ(term2.row(0), pathLine(exact));
}

// Opening and colouring near the capacity: a join that would not fit is
// refused, and a name whose full path would not fit is drawn as a directory.
TEST(LongPaths, OpenActionAndColoursAtTheCapacity) {
    TempDir dir;
    const std::string full = makeDeepDir(dir.path(), 4093);
    fixtures::makeFile(full + "a"); // 4094 bytes: fits
    fixtures::makeDir(full + "bb"); // 4095 bytes, no room for its "/"
    const int fd = open(full.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    const int made = openat(fd, "ccc", O_WRONLY | O_CREAT, 0644); // 4096: past the capacity
    ASSERT_GE(made, 0);
    close(made);
    close(fd);
    Terminal term(at({full}));
    term.settle();
    const std::vector<std::string> names = fixtures::listNames(full);
    ASSERT_EQ(browser::shownNames(term), names);
    for (size_t i = 0; i < names.size(); ++i) {
        const e2e::Cell c =
            term.cell(frameTop + 1 + static_cast<int>(i), browser::nameScreenColumn);
        EXPECT_EQ(c.fg, names[i] == "a" ? 2 : 0) << names[i];
    }
    const std::string shownPath = term.row(0);
    for (size_t i = 0; i < names.size(); ++i) {
        if (names[i] == "a")
            continue;
        Terminal t2(at({full}));
        t2.settle();
        browser::pressTimes(t2, VTERM_KEY_DOWN, static_cast<int>(i));
        t2.press(VTERM_KEY_ENTER);
        EXPECT_EQ(t2.row(0), shownPath) << names[i] << " was opened";
        EXPECT_EQ(t2.row(t2.rows() - 1), "cannot open " + names[i] + ": File name too long");
        EXPECT_EQ(browser::shownNames(t2), names);
        EXPECT_EQ(browser::highlightedRows(t2), std::vector<int>{static_cast<int>(i)});
        // Ctrl-P says the same where the name's path cannot be formed.
        t2.ctrl('p');
        EXPECT_EQ(t2.row(t2.rows() - 1), names[i] == "ccc" ? "cannot copy ccc: File name too long"
                                                           : "cannot copy bb: it is a directory")
            << t2.dump();
    }
    // Ctrl-N with a name whose path would pass the capacity.
    Terminal t3(at({full}));
    t3.settle();
    t3.ctrl('n');
    t3.type("abc");
    t3.press(VTERM_KEY_ENTER);
    EXPECT_EQ(t3.row(t3.rows() - 1), "cannot create abc: File name too long") << t3.dump();
    EXPECT_EQ(t3.row(0), shownPath);
    EXPECT_EQ(browser::shownNames(t3), names);
    const int a = browser::indexOf(full, "a");
    browser::pressTimes(term, VTERM_KEY_DOWN, a);
    term.press(VTERM_KEY_ENTER);
    const std::string file = full + "a";
    EXPECT_EQ(term.row(0), pathLine(file.substr(file.size() - 78)));
}

TEST(SmallScreen, BelowThirteenRowsOrFortyColumnsEndsWithAMessage) {
    struct Case {
        int rows;
        int cols;
        int status;
    };
    const Case cases[] = {{12, 80, 1}, {24, 39, 1}, {5, 20, 1}, {13, 40, 0}};
    for (const Case &c : cases) {
        e2e::Launch l = at({"/"});
        l.rows = c.rows;
        l.cols = c.cols;
        Terminal term(l);
        term.settle();
        if (c.status == 0)
            term.type("q");
        EXPECT_EQ(term.waitExit(), c.status) << c.rows << "x" << c.cols;
        const std::string err = term.stderrText();
        if (c.status == 0) {
            EXPECT_EQ(err, "");
        } else {
            EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
            EXPECT_NE(err.find("40"), std::string::npos) << err;
            EXPECT_NE(err.find("13"), std::string::npos) << err;
        }
    }
}

TEST(MissingDirectory, IsCutBackToItsNearestExistingAncestor) {
    TempDir dir;
    fixtures::makeDir(dir / "a");
    fixtures::makeEntries(dir / "a", 2);
    const std::pair<std::string, std::string> cases[] = {
        {dir / "gone/", dir.path() + "/"},
        {dir / "a/b/c/", dir.path() + "/a/"},
    };
    for (const auto &[arg, shown] : cases) {
        Terminal term(at({arg}));
        term.settle();
        EXPECT_EQ(term.row(0), pathLine(shown)) << arg;
        EXPECT_EQ(browser::shownNames(term), browser::topOfListing(shown));
        EXPECT_EQ(browser::highlightedRows(term), std::vector<int>{0});
        term.type("q");
        EXPECT_EQ(term.waitExit(), 0) << arg;
    }
}

TEST(MissingDirectory, ShownDirectoryRemovedMeanwhile) {
    TempDir dir;
    fixtures::makeDir(dir / "sub");
    fixtures::makeEntries(dir / "sub", 4);
    fixtures::makeEntries(dir.path(), 2, "top");
    Terminal term(at({dir / "sub"}));
    term.settle();
    term.press(VTERM_KEY_DOWN);
    fixtures::removeTree(dir / "sub");
    term.press(VTERM_KEY_DOWN);
    EXPECT_EQ(term.row(0), pathLine(dir.path() + "/"));
    EXPECT_EQ(browser::shownNames(term), browser::topOfListing(dir.path()));
    EXPECT_EQ(browser::highlightedRows(term), std::vector<int>{0});
    term.type("q");
    EXPECT_EQ(term.waitExit(), 0);
}

// A device or FIFO gets a "/" on opening, which cannot be reached: the next
// pass is back in the entry's directory, listed from the top.
TEST(MissingDirectory, OpeningADeviceOrFifoComesBack) {
    TempDir dir;
    fixtures::makeFifo(dir / "pipe");
    fixtures::makeLink("/dev/null", dir / "null");
    fixtures::makeEntries(dir.path(), 3);
    for (const char *name : {"pipe", "null"}) {
        Terminal term(at({dir.path()}));
        term.settle();
        browser::pressTimes(term, VTERM_KEY_DOWN, browser::indexOf(dir.path(), name));
        term.press(VTERM_KEY_ENTER);
        EXPECT_EQ(term.row(0), pathLine(dir.path() + "/")) << name;
        EXPECT_EQ(browser::shownNames(term), browser::topOfListing(dir.path()));
        EXPECT_EQ(browser::highlightedRows(term), std::vector<int>{0}) << name;
        term.press(VTERM_KEY_DOWN);
        EXPECT_EQ(browser::highlightedRows(term), std::vector<int>{1}) << "keys still work";
    }
}

TEST(TerminalGone, EndsTheProgram) {
    struct Case {
        bool ignoreHangup;
        int status;
    };
    // With the hang-up signal ignored (as under nohup), reads fail and the
    // browser ends as after "q"; otherwise the signal itself ends it.
    for (const Case c : {Case{true, 0}, Case{false, 128 + SIGHUP}}) {
        e2e::Launch l = at({"/"});
        l.ignoreHangup = c.ignoreHangup;
        Terminal term(l);
        term.settle();
        term.hangUp();
        EXPECT_EQ(term.waitExit(), c.status) << "SIGHUP ignored: " << c.ignoreHangup;
    }
}

// Input at its end for good, though no terminal hung up: every read gives
// end of file.
TEST(TerminalGone, InputAtEndOfFileEndsTheProgram) {
    const e2e::Run r =
        e2e::runPlain(e2e::dirpadPath(), {"/"}, "",
                      {{"TERM", "xterm-256color"}, {"LINES", "24"}, {"COLUMNS", "80"}});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
}

TEST(TerminalGone, InFileModeToo) {
    TempDir dir;
    fixtures::makeFile(dir / "notes.txt");
    e2e::Launch l = at({dir / "notes.txt"});
    l.ignoreHangup = true;
    Terminal term(l);
    term.settle();
    term.hangUp();
    EXPECT_EQ(term.waitExit(), 0);
}

} // namespace
