// The paged listing when memory runs out: the page ends early, whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "files/dirlisting.h"
#include "files/paths.h"
#include "fixtures.h"

namespace {

// Allocations left before the next one fails; negative: never fail.
int allocationsLeft = -1;

} // namespace

void *operator new(std::size_t size) {
    if (allocationsLeft == 0)
        throw std::bad_alloc();
    if (allocationsLeft > 0)
        --allocationsLeft;
    if (void *p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

// These pair with the malloc above, but GCC, once it inlines them where a
// pointer came from new, warns that free does not match new.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void *p) noexcept {
    std::free(p);
}
void operator delete(void *p, std::size_t) noexcept {
    std::free(p);
}
#pragma GCC diagnostic pop

namespace {

TEST(ListingOutOfMemory, EndsThePageWithTheNamesStoredSoFar) {
    const fixtures::TempDir tmp;
    const char *dir = tmp.path().c_str();
    // Names too long for the short-string buffer, so each copy allocates.
    fixtures::makeEntries(dir, 150, "a-name-long-enough-to-need-memory-");
    const DirListing listing = readListing(dir, ListOrder::directory, true);
    for (int failAt : {0, 5, 99, 100, 101}) {
        // A new array each time: cleared slots keep their memory.
        NameArray page = newNameArray();
        allocationsLeft = failAt;
        addFiles(listing, page, 0, 150);
        allocationsLeft = -1;
        int stored = 0;
        while (stored < static_cast<int>(page.size()) && !page[static_cast<size_t>(stored)].empty())
            ++stored;
        EXPECT_LE(stored, failAt) << failAt;
        ASSERT_LT(stored, static_cast<int>(page.size())) << "no empty slot after the page";
        for (size_t i = static_cast<size_t>(stored); i < page.size(); ++i)
            EXPECT_TRUE(page[i].empty()) << failAt << " slot " << i;
    }
    NameArray page = newNameArray();
    addFiles(listing, page, 0, 150);
    EXPECT_FALSE(page[149].empty());
    EXPECT_TRUE(page[150].empty());
}

// A directory read into memory when memory runs out keeps the names it
// could, each whole, reads no further, and sorts what it kept.
TEST(ListingOutOfMemory, AReadEndsWithTheNamesKeptSoFar) {
    const fixtures::TempDir tmp;
    fixtures::makeEntries(tmp.path(), 300, "a-name-long-enough-to-need-memory-");
    const std::vector<std::string> all = fixtures::listNames(tmp.path());
    for (int failAt : {0, 1, 5, 9}) {
        ListingRead r;
        startListingRead(r, tmp.path().c_str(), ListOrder::name, true);
        allocationsLeft = failAt;
        while (readListingSpan(r, 16) != ReadPhase::done) {
        }
        allocationsLeft = -1;
        const DirListing &l = r.listing;
        const int kept = listedCount(l);
        EXPECT_LT(kept, 300) << failAt;
        std::vector<std::string> names;
        for (int i = 0; i < kept; ++i)
            names.emplace_back(listedName(l, i));
        // Sorted, each whole, and among the directory's.
        EXPECT_TRUE(std::is_sorted(names.begin(), names.end(),
                                   [](const std::string &a, const std::string &b) {
                                       return compareNatural(a.data(), a.size(), b.data(),
                                                             b.size()) < 0;
                                   }))
            << failAt;
        for (const std::string &name : names)
            EXPECT_NE(std::find(all.begin(), all.end(), name), all.end()) << failAt << " " << name;
    }
}

} // namespace
