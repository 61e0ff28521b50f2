// Unit tests of the kept listing: natural order against a plain model, the
// orders and the hidden names on a small fixture, the raw skip that matches
// the directory stream, the rule that says when the listing still holds,
// the details columns' texts and the typed paths of "Go to:".

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <variant>
#include <vector>

#include "files/dirlisting.h"
#include "files/paths.h"
#include "fixtures.h"

namespace {

using fixtures::TempDir;

int sign(int v) {
    return (v > 0) - (v < 0);
}

// The plain model of natural order: a name is a list of tokens, a run of
// digits (its value, told by its significant digits, and its first digit)
// or one other byte, case folded; the lists compare token by token, the
// shorter first; names equal so compare by their bytes.
struct Number {
    std::string digits; // significant digits
    unsigned char first;
};
using Token = std::variant<Number, unsigned char>;

std::vector<Token> tokensOf(const std::string &s) {
    std::vector<Token> out;
    for (size_t i = 0; i < s.size();) {
        if (std::isdigit(static_cast<unsigned char>(s[i]))) {
            size_t end = i;
            while (end < s.size() && std::isdigit(static_cast<unsigned char>(s[end])))
                ++end;
            std::string run = s.substr(i, end - i);
            const unsigned char first = static_cast<unsigned char>(run[0]);
            run.erase(0, run.find_first_not_of('0') == std::string::npos
                             ? run.size()
                             : run.find_first_not_of('0'));
            out.emplace_back(Number{run, first});
            i = end;
        } else {
            const unsigned char c = static_cast<unsigned char>(s[i++]);
            out.emplace_back(static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c + 32 : c));
        }
    }
    return out;
}

int compareTokens(const Token &a, const Token &b) {
    if (std::holds_alternative<Number>(a) && std::holds_alternative<Number>(b)) {
        const std::string &x = std::get<Number>(a).digits;
        const std::string &y = std::get<Number>(b).digits;
        if (x.size() != y.size())
            return x.size() < y.size() ? -1 : 1;
        return sign(x.compare(y));
    }
    const unsigned char x =
        std::holds_alternative<Number>(a) ? std::get<Number>(a).first : std::get<unsigned char>(a);
    const unsigned char y =
        std::holds_alternative<Number>(b) ? std::get<Number>(b).first : std::get<unsigned char>(b);
    return x == y ? 0 : (x < y ? -1 : 1);
}

int modelCompare(const std::string &a, const std::string &b) {
    const std::vector<Token> x = tokensOf(a);
    const std::vector<Token> y = tokensOf(b);
    for (size_t i = 0; i < x.size() && i < y.size(); ++i) {
        if (const int c = compareTokens(x[i], y[i]); c != 0)
            return c;
    }
    if (x.size() != y.size())
        return x.size() < y.size() ? -1 : 1;
    return sign(a.compare(b));
}

int natural(const std::string &a, const std::string &b) {
    return sign(compareNatural(a.data(), a.size(), b.data(), b.size()));
}

TEST(NaturalOrder, CasesAUserSees) {
    const struct {
        const char *a;
        const char *b;
        int order;
    } cases[] = {
        {"a9", "a10", -1},
        {"a10", "a9", 1},
        {"B", "a10", 1},
        {"b", "B", 1},
        {"B", "b", -1},
        {"file", "File", 1},
        {"a01", "a1", -1},
        {"a1", "a01", 1},
        {"x2y10", "x2y9", 1},
        {"x", "x1", -1},
        {"10", "9a", 1},
        {".h", "a", -1},
        {"z100000000000000000000", "z99999999999999999999", 1},
        {"same", "same", 0},
        {"a-1", "a1", -1},
        {"\xc3\xa9", "z", 1},
        {"", "a", -1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(natural(c.a, c.b), c.order) << c.a << " against " << c.b;
}

// Random names over an alphabet of digits, letters of both cases and
// punctuation: the order agrees with the model, is antisymmetric, and is
// zero only for the same bytes.
TEST(NaturalOrder, AgreesWithThePlainModel) {
    const std::string alphabet = "0019aAbB._-";
    std::mt19937 random(12345);
    std::uniform_int_distribution<size_t> pick(0, alphabet.size() - 1);
    std::uniform_int_distribution<size_t> length(0, 7);
    const auto name = [&] {
        std::string s;
        for (size_t n = length(random); n > 0; --n)
            s += alphabet[pick(random)];
        return s;
    };
    for (int i = 0; i < 20000; ++i) {
        const std::string a = name();
        const std::string b = name();
        ASSERT_EQ(natural(a, b), modelCompare(a, b)) << "'" << a << "' against '" << b << "'";
        ASSERT_EQ(natural(a, b), -natural(b, a)) << a << " " << b;
        ASSERT_EQ(natural(a, b) == 0, a == b) << a << " " << b;
    }
}

std::vector<std::string> namesOf(const DirListing &l) {
    std::vector<std::string> names;
    for (int i = 0; i < listedCount(l); ++i)
        names.emplace_back(listedName(l, i));
    return names;
}

void setTimes(const std::string &path, time_t when) {
    const timespec times[2] = {{when, 0}, {when, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

// a10, a9, B, .h, a directory and a link, with distinct sizes and times.
class Orders : public ::testing::Test {
  protected:
    void SetUp() override {
        fixtures::makeFile(dir / "a10", std::string(300, 'x'));
        fixtures::makeFile(dir / "a9", std::string(20, 'x'));
        fixtures::makeFile(dir / "B", std::string(4000, 'x'));
        fixtures::makeFile(dir / ".h");
        fixtures::makeDir(dir / "dir");
        fixtures::makeLink("a9", dir / "link");
        const std::pair<const char *, time_t> times[] = {
            {"link", 6000}, {"B", 5000}, {"a9", 4000}, {"dir", 3000}, {".h", 2000}, {"a10", 1000}};
        for (const auto &[name, when] : times)
            setTimes(dir / name, when);
    }
    TempDir dir;
};

TEST_F(Orders, EachOrderWithAndWithoutHiddenNames) {
    const struct {
        ListOrder order;
        bool hidden;
        std::vector<std::string> names;
    } cases[] = {
        {ListOrder::name, true, {"dir", ".h", "a9", "a10", "B", "link"}},
        {ListOrder::name, false, {"dir", "a9", "a10", "B", "link"}},
        {ListOrder::time, true, {"link", "B", "a9", "dir", ".h", "a10"}},
        {ListOrder::size, true, {"dir", "B", "a10", "a9", "link", ".h"}},
        {ListOrder::size, false, {"dir", "B", "a10", "a9", "link"}},
    };
    for (const auto &c : cases) {
        const DirListing l = readListing(dir.path().c_str(), c.order, c.hidden);
        EXPECT_EQ(namesOf(l), c.names) << static_cast<int>(c.order) << " hidden " << c.hidden;
    }
    std::vector<std::string> stream = fixtures::listNames(dir.path());
    EXPECT_EQ(namesOf(readListing(dir.path().c_str(), ListOrder::directory, true)), stream);
    std::erase(stream, ".h");
    EXPECT_EQ(namesOf(readListing(dir.path().c_str(), ListOrder::directory, false)), stream);
}

std::vector<std::string> pageOf(const NameArray &list) {
    std::vector<std::string> page;
    for (size_t i = 0; i < list.size() && !list[i].empty(); ++i)
        page.push_back(list[i]);
    return page;
}

// In directory order with every name a raw skip and the index of the name
// a page begins with go back and forth; in a sorted order the skip counts
// the names shown.
TEST(KeptListing, SkipsAreRawInDirectoryOrderOnly) {
    TempDir dir;
    fixtures::makeEntries(dir.path(), 40);
    const DirListing l = readListing(dir.path().c_str(), ListOrder::directory, true);
    ASSERT_EQ(findFileCount(l), 40);
    const std::vector<std::string> raw = fixtures::rawEntries(dir.path());
    for (int index = 0; index < 40; ++index) {
        EXPECT_EQ(raw[static_cast<size_t>(rawPlaceOf(l, index))], listedName(l, index));
        EXPECT_EQ(indexAtSkip(l, rawPlaceOf(l, index)), index);
    }
    const DirListing sorted = readListing(dir.path().c_str(), ListOrder::name, true);
    NameArray page = newNameArray();
    addFiles(sorted, page, 5, 3);
    EXPECT_EQ(pageOf(page), (std::vector<std::string>{std::string(listedName(sorted, 5)),
                                                      std::string(listedName(sorted, 6)),
                                                      std::string(listedName(sorted, 7))}));
    EXPECT_EQ(rawPlaceOf(sorted, 5), 5);
    EXPECT_EQ(indexAtSkip(sorted, 5), 5);
}

// The head of a listing read alone holds the first names and no more than
// asked; taken up again, it ends as a whole read would, "." and ".."
// placed as the stream gave them.
TEST(KeptListing, AHeadReadAloneEndsAsAWholeRead) {
    TempDir dir;
    fixtures::makeEntries(dir.path(), 40);
    const DirListing whole = readListing(dir.path().c_str(), ListOrder::directory, true);
    const std::vector<std::string> all = namesOf(whole);
    for (const int names : {0, 1, 22, 40, 41}) {
        ListingRead r;
        startListingRead(r, dir.path().c_str(), ListOrder::directory, true);
        readListingHead(r, names);
        EXPECT_EQ(listedCount(r.listing), std::min(names, 40)) << names;
        if (names < 40) {
            EXPECT_TRUE(isListingPartial(r.listing)) << names;
        }
        const std::vector<std::string> head = namesOf(r.listing);
        EXPECT_EQ(head,
                  std::vector<std::string>(all.begin(), all.begin() + listedCount(r.listing)));
        DirListing partial = std::move(r.listing);
        ListingRead rest;
        resumeListingRead(rest, std::move(partial));
        while (readListingSpan(rest, 7) != ReadPhase::done) {
        }
        EXPECT_FALSE(isListingPartial(rest.listing));
        EXPECT_EQ(namesOf(rest.listing), all) << names;
        for (int skip = 0; skip < 44; ++skip)
            EXPECT_EQ(indexAtSkip(rest.listing, skip), indexAtSkip(whole, skip)) << skip;
    }
}

// A sort long enough for several merge passes, taken in small spans, ends
// in the order a whole sort gives.
TEST(KeptListing, ASortInSpansEndsInOrder) {
    TempDir dir;
    fixtures::makeEntries(dir.path(), 10000, "n");
    ListingRead r;
    startListingRead(r, dir.path().c_str(), ListOrder::name, true);
    int spans = 0;
    while (readListingSpan(r, 1000) != ReadPhase::done)
        ++spans;
    EXPECT_GT(spans, 10);
    const std::vector<std::string> names = namesOf(r.listing);
    ASSERT_EQ(names.size(), 10000u);
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end(),
                               [](const auto &a, const auto &b) { return natural(a, b) < 0; }));
}

// The listing holds while the directory's times are as read, and no longer
// once a name is added or removed, or the directory is another; a read
// within a second of the directory's last change never holds.
TEST(KeptListing, HoldsWhileTheDirectorysTimesDo) {
    TempDir dir;
    fixtures::makeFile(dir / "one");
    setTimes(dir.path(), 1000);
    DirListing l = readListing(dir.path().c_str(), ListOrder::directory, true);
    EXPECT_TRUE(isListingCurrent(l, dir.path().c_str()));
    EXPECT_FALSE(isListingCurrent(l, (dir.path() + "/").c_str()));
    fixtures::makeFile(dir / "two");
    EXPECT_FALSE(isListingCurrent(l, dir.path().c_str())); // changed just now, too
    l = readListing(dir.path().c_str(), ListOrder::directory, true);
    EXPECT_FALSE(isListingCurrent(l, dir.path().c_str())); // read within the change's second
    setTimes(dir.path(), 1000);
    l = readListing(dir.path().c_str(), ListOrder::directory, true);
    ASSERT_TRUE(isListingCurrent(l, dir.path().c_str()));
    ASSERT_EQ(chmod(dir.path().c_str(), 0700), 0); // the change time alone
    EXPECT_FALSE(isListingCurrent(l, dir.path().c_str()));
}

TEST(Details, SizeAndTimeTexts) {
    const struct {
        long long size;
        bool isDirectory;
        const char *text;
    } sizes[] = {
        {0, false, "0"},           {1023, false, "1023"},    {1024, false, "1.0K"},
        {4096, false, "4.0K"},     {10137, false, "9.9K"},   {10189, false, "10K"},
        {12 * 1024, false, "12K"}, {1022976, false, "999K"}, {1023488, false, "1.0M"},
        {1024000, false, "1.0M"},  {1258291, false, "1.2M"}, {3758096384LL, false, "3.5G"},
        {4096, true, "DIR"},
    };
    for (const auto &c : sizes) {
        char out[16];
        EntryFacts f;
        f.size = c.size;
        f.isDirectory = c.isDirectory;
        f.known = true;
        formatEntrySize(out, sizeof out, f);
        EXPECT_STREQ(out, c.text) << c.size;
    }
    // Local times: the same date gives the clock time, any other the date.
    struct tm noon {};
    noon.tm_year = 124;
    noon.tm_mon = 1;
    noon.tm_mday = 29;
    noon.tm_hour = 12;
    noon.tm_isdst = -1;
    const long long now = static_cast<long long>(mktime(&noon)) * 1000000000LL;
    const long long hour = 3600LL * 1000000000LL;
    char out[16];
    formatEntryTime(out, sizeof out, now - 3 * hour + 60 * 1000000000LL * 7, now);
    EXPECT_STREQ(out, "09:07");
    formatEntryTime(out, sizeof out, now - 13 * hour, now);
    EXPECT_STREQ(out, "2024-02-28");
    formatEntryTime(out, sizeof out, now + 24 * hour * 400, now);
    EXPECT_STREQ(out, "2025-04-04");
}

TEST(TypedPath, AbsoluteHomeAndUnderTheDirectoryShown) {
    const struct {
        const char *typed;
        const char *home;
        const char *path; // nullptr: refused
    } cases[] = {
        {"/etc", "/home/u", "/etc"},
        {"docs", "/home/u", "/srv/here/docs"},
        {"../up/", "/home/u", "/srv/up/"},
        {"~/notes", "/home/u", "/home/u/notes"},
        {"~", "/home/u", "/home/u"},
        {"~/", nullptr, nullptr},
        {"~user", "/home/u", "/srv/here/~user"},
        {"./a/./b/..", "/home/u", "/srv/here/a/"},
    };
    for (const auto &c : cases) {
        char out[pathCapacity];
        const bool formed = formTypedPath(out, pathCapacity, c.typed, "/srv/here/", c.home);
        EXPECT_EQ(formed, c.path != nullptr) << c.typed;
        if (formed && c.path != nullptr) {
            EXPECT_STREQ(out, c.path) << c.typed;
        }
    }
}

TEST(TypedPath, CompletionOfTheLastPart) {
    TempDir dir;
    fixtures::makeDir(dir / "alpha");
    fixtures::makeFile(dir / "alps");
    fixtures::makeFile(dir / "beta");
    fixtures::makeFile(dir / ".alpine");
    const std::string at = dir.path() + "/";
    const struct {
        const char *prefix;
        const char *common;
        int matches;
        bool isDirectory;
    } cases[] = {
        {"al", "alp", 2, false}, {"alph", "alpha", 1, true},   {"b", "beta", 1, false},
        {"x", "", 0, false},     {".al", ".alpine", 1, false}, {"", "", 3, false},
    };
    for (const auto &c : cases) {
        const NameCompletion got = completeName(at.c_str(), c.prefix);
        EXPECT_EQ(got.matches, c.matches) << c.prefix;
        if (c.matches > 0) {
            EXPECT_EQ(got.common, c.common) << c.prefix;
        }
        EXPECT_EQ(got.isDirectory, c.isDirectory) << c.prefix;
    }
}

} // namespace
