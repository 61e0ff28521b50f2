// The listing's Home, End and find: the page and highlight worked out from
// one read of the directory in paths, then loaded as a scroll step loads it.

#include "browser/listfind.h"

#include <curses.h>

#include <algorithm>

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
    addFiles(b.currentPath, b.fileList, skip, pageLimit(b));
    placePage(b, skip, row);
}

// Brings the found entry into view as moving there by hand would: on its
// row when it is on the page; otherwise from the top when it is on the
// first page, on the last row when it lies below, on the second row (the
// highest that Up leaves it on) when it lies above.
void showFoundEntry(Browser &b, const EntryFind &f) {
    const int at = f.match.ordinal;
    const int last = lastPageRow(b);
    b.fileCount = f.count;
    if (f.pageFirst >= 0 && at >= f.pageFirst && at <= f.pageFirst + last) {
        b.selectedRow = at - f.pageFirst;
        return;
    }
    if (at <= last) {
        showPageAt(b, 0, at);
        return;
    }
    const bool below = f.pageFirst >= 0 && at > f.pageFirst;
    const int skip = below ? f.rawRowsBefore : f.rawOneBefore;
    if (skip < 0)
        return;
    if (below && !f.pageBelow.empty()) {
        setPage(b.fileList, f.pageBelow); // taken in the find's own read
        placePage(b, skip, last);
        return;
    }
    showPageAt(b, skip, below ? last : 1);
}

} // namespace

// Home: the first entry, highlighted at the top.
void goToFirstEntry(Browser &b) {
    b.fileCount = findFileCount(b.currentPath);
    showPageAt(b, 0, 0);
}

// End: the last entry, highlighted on the frame's last row.
void goToLastEntry(Browser &b) {
    const int rows = lastPageRow(b) + 1;
    std::vector<std::string> page;
    const int skip = lastPageSkip(b.currentPath, rows, &b.fileCount, page);
    setPage(b.fileList, page); // taken in the same read
    placePage(b, skip, std::clamp(b.fileCount - 1, 0, rows - 1));
}

FindEnd findInListing(Browser &b, bool forward) {
    if (lastPattern().empty())
        return FindEnd::noPattern;
    const SearchPattern pattern = makeSearchPattern(lastPattern());
    const EntryFind f = findEntry(b.currentPath, pattern, b.listOffset, b.selectedRow, forward,
                                  lastPageRow(b), pageLimit(b));
    if (f.match.raw < 0)
        return FindEnd::notFound;
    showFoundEntry(b, f);
    return FindEnd::found;
}
