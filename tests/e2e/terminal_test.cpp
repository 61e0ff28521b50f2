// Screen tests of the program and its terminal: flow control, a descriptor
// left non-blocking, and what a key read waits on in every mode.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "browser.h"
#include "fixtures.h"
#include "harness.h"

namespace {

using e2e::Launch;
using e2e::Terminal;
using fixtures::TempDir;

Launch at(const std::string &path) {
    return browser::at({path});
}

// Before any editor run, Ctrl-S reaches the browser as a key instead of
// stopping the terminal's output: the key after it is answered.
TEST(FlowControl, CtrlSInTheBrowserFreezesNothing) {
    TempDir dir;
    fixtures::makeFile(dir / "a.txt");
    fixtures::makeFile(dir / "b.txt");
    Terminal t(at(dir.path()));
    t.settle();
    ASSERT_EQ(browser::highlightedIndex(t), 0) << t.dump();
    t.ctrl('s');
    t.press(VTERM_KEY_DOWN);
    EXPECT_EQ(browser::highlightedIndex(t), 1) << t.dump();
    t.sendRaw("q");
    EXPECT_EQ(t.waitExit(), 0);
}

// With the descriptor non-blocking, every mode waits for its key in a poll
// or a read: settled, it makes no further read call.
TEST(NonBlockingInput, EveryModeWaitsWithoutSpinning) {
    TempDir dir;
    fixtures::makeFile(dir / "notes.txt", "one\ntwo\n");
    const std::string file = dir / "notes.txt";
    struct Case {
        const char *mode;
        std::string path;
        std::vector<char> keys; // letters, or control letters as their code
    };
    const Case cases[] = {
        {"browser", dir.path(), {}}, {"new-file prompt", dir.path(), {'N' - '@'}},
        {"question", file, {}},      {"viewer", file, {'v'}},
        {"editor", file, {'e'}},     {"save prompt", file, {'e', 'S' - '@'}},
    };
    for (const Case &c : cases) {
        Launch l = at(c.path);
        l.nonBlocking = true;
        Terminal t(l);
        t.settle();
        for (char key : c.keys)
            t.sendRaw(std::string(1, key));
        EXPECT_TRUE(t.staysIdleFor(1000)) << c.mode << "\n" << t.dump();
    }
}

} // namespace
