// The listing's Home, End and find: the page and highlight worked out from
// the kept listing, then loaded as a scroll step loads it.

#include "browser/listfind.h"

#include <curses.h>

#include <algorithm>
#include <string_view>

#include "browser/keptlisting.h"
#include "files/dirlisting.h"
#include "files/paths.h"
#include "files/search.h"

namespace {

int lastPageRow(const Browser &b) {
    return std::max(b.frameHeight - 2, 0);
}

// The page's place and highlight, and the frame blanked for the next pass.
void placePage(Browser &b, int skip, int row) {
    b.listOffset = skip;
    b.scrollSteps = skip;
    b.selectedRow = row;
    werase(b.frameWin);
}

// Shows the page that skips skip raw entries with the highlight on row.
void showPageAt(Browser &b, int skip, int row) {
    // As a scroll step loads it.
    loadListingPage(b, skip, pageLimit(b));
    placePage(b, skip, row);
}

// True when the name at index holds the pattern's bytes.
bool isMatchAt(const DirListing &l, int index, const SearchPattern &pattern) {
    const std::string_view name = listedName(l, index);
    return findInBytes(name.data(), name.size(), pattern) >= 0;
}

// The index of the next (forward) or previous name after the one at start
// that matches, around the listing once, the start itself last; -1 for
// none. A start past the end finds the first or the last match of all.
int findIndex(const DirListing &l, const SearchPattern &pattern, int start, bool forward) {
    const int count = listedCount(l);
    if (count == 0)
        return -1;
    if (start >= count)
        start = forward ? count - 1 : 0;
    for (int step = 1; step <= count; ++step) {
        const int at = forward ? (start + step) % count : (start - step % count + count) % count;
        if (isMatchAt(l, at, pattern))
            return at;
    }
    return -1;
}

// Brings the found entry into view as moving there by hand would: on its
// row when it is on the page; otherwise from the top when it is on the
// first page, on the last row when it lies below, on the second row (the
// highest that Up leaves it on) when it lies above.
void showFoundEntry(Browser &b, int at, int first) {
    const int last = lastPageRow(b);
    const int count = listedCount(b.listing);
    if (first < count && at >= first && at <= first + last) {
        b.selectedRow = at - first;
        return;
    }
    if (at <= last) {
        showPageAt(b, 0, at);
        return;
    }
    const bool below = first < count && at > first;
    showPageAt(b, rawPlaceOf(b.listing, below ? at - last : at - 1), below ? last : 1);
}

} // namespace

// Home: the first entry, highlighted at the top.
void goToFirstEntry(Browser &b) {
    holdListing(b, false);
    showPageAt(b, 0, 0);
}

// End: the last entry, highlighted on the frame's last row.
void goToLastEntry(Browser &b) {
    holdListing(b, false);
    const int rows = lastPageRow(b) + 1;
    const int count = listedCount(b.listing);
    const int skip = count <= rows ? 0 : rawPlaceOf(b.listing, count - rows);
    showPageAt(b, skip, std::clamp(count - 1, 0, rows - 1));
}

FindEnd findInListing(Browser &b, bool forward) {
    if (lastPattern().empty())
        return FindEnd::noPattern;
    holdListing(b, false);
    const SearchPattern pattern = makeSearchPattern(lastPattern());
    const int first = indexAtSkip(b.listing, b.listOffset);
    const int at = findIndex(b.listing, pattern, first + b.selectedRow, forward);
    if (at < 0)
        return FindEnd::notFound;
    showFoundEntry(b, at, first);
    return FindEnd::found;
}
