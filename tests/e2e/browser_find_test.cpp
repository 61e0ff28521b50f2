// Screen tests of reaching an entry at once in the listing: Home, End, and
// find ("/", "n", "N") across pages and around the directory's end, on a
// 24-row screen (a frame of 17 rows, the highlight down to page row 15).

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "browser.h"
#include "fixtures.h"
#include "harness.h"

namespace {

using browser::at;
using e2e::Terminal;
using fixtures::TempDir;

constexpr int lastRow = 15;

// The directory's names in stream order, "." and ".." left out.
std::vector<std::string> streamNames(const std::string &dir) {
    std::vector<std::string> names;
    for (const std::string &n : fixtures::rawEntries(dir)) {
        if (n != "." && n != "..")
            names.push_back(n);
    }
    return names;
}

std::string highlightedName(const Terminal &t) {
    const int row = browser::highlightedIndex(t);
    const std::vector<std::string> shown = browser::shownNames(t);
    return row >= 0 && row < static_cast<int>(shown.size()) ? shown[static_cast<size_t>(row)]
                                                            : "<none>";
}

struct FindCase {
    const char *what;
    const char *keys;               // typed after the start; "\n" is Enter
    std::vector<int> expectOrdinal; // where the highlight may stand, by stream ordinal
    int row;                        // its page row; -1: any
};

// In a directory of f00 to f39, whose stream order the cases cannot know:
// the expectation names stream ordinals, found below by name.
class ListingFind : public ::testing::Test {
  protected:
    void SetUp() override {
        fixtures::makeEntries(dir.path(), 40);
        names = streamNames(dir.path());
        t = std::make_unique<Terminal>(at({dir.path()}));
        t->settle();
    }
    int ordinalOf(const std::string &name) const {
        return static_cast<int>(std::find(names.begin(), names.end(), name) - names.begin());
    }
    // The ordinals of the names holding text, in stream order.
    std::vector<int> holding(const std::string &text) const {
        std::vector<int> out;
        for (size_t i = 0; i < names.size(); ++i) {
            if (names[i].find(text) != std::string::npos)
                out.push_back(static_cast<int>(i));
        }
        return out;
    }
    // The highlight on the name of ordinal, on row, with the page around it
    // in stream order: the same screen as walking there by hand.
    ::testing::AssertionResult isOn(int ordinal, int row) const {
        const std::vector<std::string> shown = browser::shownNames(*t);
        const int at = browser::highlightedIndex(*t);
        const int first = ordinal - at;
        bool pageOk = at >= 0 && first >= 0;
        for (size_t i = 0; pageOk && i < shown.size(); ++i)
            pageOk = first + static_cast<int>(i) < static_cast<int>(names.size()) &&
                     shown[i] == names[static_cast<size_t>(first) + i];
        if (pageOk && highlightedName(*t) == names[static_cast<size_t>(ordinal)] &&
            (row < 0 || at == row))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "expected " << names[static_cast<size_t>(ordinal)]
                                             << " on row " << row << "; screen:\n"
                                             << t->dump();
    }
    TempDir dir;
    std::vector<std::string> names;
    std::unique_ptr<Terminal> t;
};

TEST_F(ListingFind, HomeAndEnd) {
    t->press(VTERM_KEY_END);
    EXPECT_TRUE(isOn(39, lastRow));
    t->press(VTERM_KEY_HOME);
    EXPECT_TRUE(isOn(0, 0));
    // After End every key acts as after walking there: Up moves the highlight up a row.
    t->press(VTERM_KEY_END);
    t->press(VTERM_KEY_UP);
    EXPECT_TRUE(isOn(38, lastRow - 1));
}

TEST_F(ListingFind, FindsForwardAcrossAPageAndBackAndWrapsOnce) {
    const std::vector<int> f3 = holding("f3"); // ten names
    ASSERT_EQ(f3.size(), 10u);
    // The first f3 after the first entry (the first entry itself only after the wrap).
    const int first = f3[0] == 0 ? f3[1] : f3[0];
    t->type("/f3\n");
    EXPECT_TRUE(isOn(first, first <= lastRow ? first : lastRow));
    // n to the last f3 of the stream, then once more around to the first.
    const auto from = std::find(f3.begin(), f3.end(), first);
    for (auto it = from + 1; it != f3.end(); ++it) {
        t->type("n");
        EXPECT_TRUE(isOn(*it, -1));
    }
    t->press(VTERM_KEY_END); // the last row, the last entry
    t->type("n");
    EXPECT_TRUE(isOn(f3[0], f3[0] <= lastRow ? f3[0] : 1));
    t->type("N"); // back around the start to the last f3
    EXPECT_TRUE(isOn(f3.back(), -1));
    // Enter on an empty field finds the last pattern again; smart case: "F3" is exact.
    t->press(VTERM_KEY_HOME);
    t->type("/\n");
    EXPECT_TRUE(isOn(first, -1));
    t->type("/F3\n");
    EXPECT_TRUE(isOn(first, -1));
    EXPECT_EQ(t->row(23), "Not found: F3");
    t->type("n");
    EXPECT_EQ(t->row(23), "Not found: F3");
    t->press(VTERM_KEY_DOWN);
    EXPECT_EQ(t->row(23), "");
}

TEST_F(ListingFind, NotFoundRingsAndKeysBeforeAnyFindRing) {
    const int before = t->bells();
    t->type("n");
    t->type("N");
    EXPECT_EQ(t->bells(), before + 2);
    EXPECT_TRUE(isOn(0, 0));
    t->type("/zzz\n");
    EXPECT_EQ(t->bells(), before + 3);
    EXPECT_EQ(t->row(23), "Not found: zzz");
    EXPECT_TRUE(isOn(0, 0));
}

TEST_F(ListingFind, EscAndCtrlCCancelThePrompt) {
    t->type("x"); // the first key takes the start-up notice away
    const std::string before = t->dump();
    t->type("/f39");
    EXPECT_NE(t->dump(), before);
    t->press(VTERM_KEY_ESCAPE);
    EXPECT_EQ(t->dump(), before);
    t->type("/f39");
    t->ctrl('c');
    EXPECT_EQ(t->dump(), before);
    EXPECT_TRUE(t->running());
}

} // namespace
