// The command line of the real binary: options, the start path after "--",
// ignored arguments and exit statuses, all decided before curses starts.
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fixtures.h"
#include "harness.h"

namespace {

// Where the child's standard output goes and where it runs.
enum class Setting {
    plain,    // stdout and stderr are pipes, the test's working directory
    cwdGone,  // runs in a directory removed before the program starts
    fullDisk, // stdout is /dev/full, so every write to it fails
};

// The program run without a terminal in the given setting.
e2e::Run runDirpad(const std::vector<std::string> &args, Setting setting) {
    const fixtures::TempDir scratch;
    e2e::PlainSetup setup;
    if (setting == Setting::cwdGone) {
        setup.cwd = scratch.path();
        setup.cwdRemoved = true;
    } else if (setting == Setting::fullDisk) {
        setup.stdoutFile = "/dev/full";
    }
    return e2e::runPlain(e2e::dirpadPath(), args, setup);
}

struct Case {
    const char *name;
    std::vector<std::string> args;
    Setting setting;
    int status;      // expected exit status
    const char *out; // pattern the whole of stdout must match
    const char *err; // pattern the whole of stderr must match
};

const std::string tooLong = "/" + std::string(5000, 'x'); // longer than any path buffer
const char *usage = "Usage: dirpad [^\n]*\n[\\s\\S]*Browser:[\\s\\S]*Viewer:[\\s\\S]*"
                    "Editor:[\\s\\S]*Prompt:[\\s\\S]*";
const std::string version = std::string("dirpad ") + DIRPAD_VERSION + "\n";
const char *noCwd = "dirpad: cannot read the working directory\n";
const char *tooLongMsg = "dirpad: start path too long\n";

const std::vector<Case> cases = {
    {"help", {"--help"}, Setting::plain, 0, usage, ""},
    {"shortHelp", {"-h"}, Setting::plain, 0, usage, ""},
    {"helpIgnoresTheRest", {"--help", "--bogus", "x"}, Setting::plain, 0, usage, ""},
    {"version", {"--version"}, Setting::plain, 0, version.c_str(), ""},
    {"versionIgnoresSecondOption", {"--version", "--help"}, Setting::plain, 0, version.c_str(), ""},
    {"unknownLong",
     {"--bogus"},
     Setting::plain,
     2,
     "",
     "dirpad: [^\n]*'--bogus'[^\n]*--help[^\n]*\n"},
    {"unknownLongBeforePath",
     {"--bogus", "/"},
     Setting::plain,
     2,
     "",
     "dirpad: [^\n]*'--bogus'[^\n]*--help[^\n]*\n"},
    {"unknownShort", {"-x"}, Setting::plain, 2, "", "dirpad: [^\n]*'-x'[^\n]*--help[^\n]*\n"},
    {"unknownShortBeforePath",
     {"-x", "/"},
     Setting::plain,
     2,
     "",
     "dirpad: [^\n]*'-x'[^\n]*--help[^\n]*\n"},
    // An argument from a shell glob cannot send control sequences to the terminal.
    {"unknownEchoedWithEscapes",
     {"-\x1b]0;x\a\n\xe9"},
     Setting::plain,
     2,
     "",
     "dirpad: [^\n]*'-\\^\\[\\]0;x\\^G\\^J\\\\xE9'[^\n]*\n"},
    {"optionNamesAreWhole",
     {"--helpme"},
     Setting::plain,
     2,
     "",
     "dirpad: [^\n]*'--helpme'[^\n]*\n"},
    // The cases below would start the browser; a start path that cannot be
    // formed stops them first and shows how the argument was taken.
    {"dashAloneIsAPath", {"-"}, Setting::cwdGone, 1, "", noCwd},
    {"pathAfterDoubleDash", {"--", "-x"}, Setting::cwdGone, 1, "", noCwd},
    {"helpAfterDoubleDashIsAPath", {"--", "--help"}, Setting::cwdGone, 1, "", noCwd},
    {"absolutePathAfterDoubleDash", {"--", tooLong}, Setting::plain, 1, "", tooLongMsg},
    {"optionAfterPathIgnored", {tooLong, "--help"}, Setting::plain, 1, "", tooLongMsg},
    {"optionAfterDashIgnored", {"-", "--version"}, Setting::cwdGone, 1, "", noCwd},
    {"versionToFullDisk", {"--version"}, Setting::fullDisk, 1, "", "dirpad: [^\n]*\n"},
    {"helpToFullDisk", {"--help"}, Setting::fullDisk, 1, "", "dirpad: [^\n]*\n"},
};

void PrintTo(const Case &c, std::ostream *os) {
    *os << c.name;
}

class Options : public testing::TestWithParam<Case> {};

TEST_P(Options, OutputAndStatus) {
    const Case &c = GetParam();
    const e2e::Run o = runDirpad(c.args, c.setting);
    EXPECT_EQ(o.status, c.status);
    EXPECT_TRUE(std::regex_match(o.out, std::regex(c.out))) << "stdout: " << o.out;
    EXPECT_TRUE(std::regex_match(o.err, std::regex(c.err))) << "stderr: " << o.err;
}

TEST(Options, ShortHelpIsTheHelp) {
    EXPECT_EQ(runDirpad({"-h"}, Setting::plain).out, runDirpad({"--help"}, Setting::plain).out);
}

INSTANTIATE_TEST_SUITE_P(Cases, Options, testing::ValuesIn(cases),
                         [](const testing::TestParamInfo<Case> &i) { return i.param.name; });

} // namespace
