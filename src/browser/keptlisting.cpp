// The browser's kept listing: the directory shown read once into memory and
// kept while it holds, so that a key that only moves never reads it again;
// a long read shows its progress and stops at Esc in one place,
// goOnListing; the page's names taken with what they named, for the acts
// that must not hit a file that took a name's place; and the keys that
// choose the order, the hidden names and the details columns.

#include "browser/keptlisting.h"

#include <curses.h>

#include <algorithm>
#include <ctime>
#include <optional>
#include <string>

#include "files/dirlisting.h"
#include "files/entryid.h"
#include "files/paths.h"
#include "terminal/clock.h"
#include "terminal/keys.h"
#include "terminal/notice.h"

namespace {

constexpr long long progressAfterNs = 200000000; // progress shows after 0.2 s
constexpr long long lookEveryNs = 100000000;     // then it and the keys are looked at every 0.1 s
constexpr int progressRow = 3;

// A long read of the listing: when it began and what the keys typed meanwhile said.
struct ListingWatch {
    timespec started{};
    long long lastLook = -1; // ns after the start of the last look at the keys; -1 for none
    bool stoppable = false;  // a sorted read: Esc falls back to directory order
    bool stopped = false;    // Esc, Ctrl-C or q stopped it
    bool quit = false;       // it was q: the program is to end
    bool held = false;       // another key waits, to be read after
};

// True when it is time to show the progress and look at the keys: past
// the delay, and a tenth of a second after the last look.
bool isTimeToLook(ListingWatch &w) {
    const long long ns = nanosBetween(w.started, monotonicNow());
    if (ns < progressAfterNs || (w.lastLook >= 0 && ns - w.lastLook < lookEveryNs))
        return false;
    w.lastLook = ns;
    return true;
}

void drawProgress(const ListingRead &r, ReadPhase phase) {
    const long long done = readProgress(r, phase);
    wmove(stdscr, progressRow, 0);
    wclrtoeol(stdscr);
    switch (phase) {
    case ReadPhase::reading:
        mvwprintw(stdscr, progressRow, 0, "Reading... %lld names", done);
        break;
    case ReadPhase::statting:
        mvwprintw(stdscr, progressRow, 0, "Reading sizes and times... %lld%%", done);
        break;
    case ReadPhase::sorting:
    case ReadPhase::done: mvwprintw(stdscr, progressRow, 0, "Sorting... %lld%%", done); break;
    }
    wnoutrefresh(stdscr);
    doupdate();
}

// Between the spans of a read: once it has taken a while, its progress on
// row 3 and a look at the keys, every tenth of a second (Esc, Ctrl-C and q
// stop a sorted read; any other key waits for after). False once stopped.
bool goOnListing(const Browser &b, ListingWatch &w, const ListingRead &r, ReadPhase phase) {
    if (!isTimeToLook(w))
        return true;
    drawProgress(r, phase);
    if (!w.stoppable || w.held)
        return true;
    const int key = readWaitingKey(b.frameWin); // a lone Esc comes after the escape delay
    if (key == ERR)
        return true;
    if (key == keyEscape || key == keyCtrlC || key == keyQuit) {
        w.stopped = true;
        w.quit = key == keyQuit;
        return false;
    }
    putBackKey(key);
    w.held = true;
    return true;
}

// Entries' worth of work between two looks at the clock and the keys.
int spanOf(ReadPhase phase) {
    switch (phase) {
    case ReadPhase::reading: return 1024;
    case ReadPhase::statting: return 1; // one statx may wait on a slow file system
    case ReadPhase::sorting:
    case ReadPhase::done: break;
    }
    return 65536;
}

// Runs a read in spans to its end; false when it was stopped.
bool runWatched(Browser &b, ListingRead &r) {
    ListingWatch w;
    w.started = monotonicNow();
    w.stoppable = r.listing.order != ListOrder::directory;
    // Ctrl-C stops a sorted read as Esc does, even as a signal.
    std::optional<HeldSignalHandling> interruptStops;
    if (w.stoppable)
        interruptStops.emplace(SignalHandling::stopsFileWork);
    ReadPhase phase = ReadPhase::reading;
    while ((phase = readListingSpan(r, spanOf(phase))) != ReadPhase::done) {
        if (!goOnListing(b, w, r, phase))
            break;
    }
    if (w.quit)
        b.lastKey = keyQuit;
    return !w.stopped;
}

// Reads the listing afresh in spans; false when it was stopped, the
// listing then left empty.
bool readWatched(Browser &b) {
    ListingRead r;
    startListingRead(r, b.currentPath, b.order, b.showHidden);
    if (!runWatched(b, r))
        return false;
    b.listing = std::move(r.listing);
    return true;
}

// A listing whose first page was read alone: the rest read now, as the
// first key that needs it comes.
void finishPartialListing(Browser &b) {
    ListingRead r;
    resumeListingRead(r, std::move(b.listing));
    runWatched(b, r); // directory order: never stopped
    b.listing = std::move(r.listing);
}

// The path line's note of each choice that differs from the default listing.
void updateLabel(Browser &b) {
    std::string parts;
    const auto add = [&parts](const char *part) {
        parts += parts.empty() ? "" : ", ";
        parts += part;
    };
    switch (b.order) {
    case ListOrder::directory: break;
    case ListOrder::name: add("name"); break;
    case ListOrder::time: add("time"); break;
    case ListOrder::size: add("size"); break;
    }
    if (!b.showHidden)
        add("no hidden");
    if (b.showDetails)
        add("details");
    b.listingLabel = parts.empty() ? "" : "  [" + parts + "]";
}

// What each name of the page names now, and its size and time while shown.
void takePageIds(Browser &b) {
    b.pageIds.clear();
    b.pageFacts.clear();
    for (size_t i = 0; i < b.fileList.size() && !b.fileList[i].empty(); ++i) {
        b.pageIds.push_back(takeEntryId(b.listing.dir.fd, b.fileList[i].c_str()));
        if (b.showDetails)
            b.pageFacts.push_back(takeEntryFacts(b.listing.dir.fd, b.fileList[i].c_str()));
    }
}

// The listing read again with the choices made, the highlighted name kept
// where it is still listed, else the listing from its top.
void relistKeepingName(Browser &b) {
    const std::string name =
        isSlotFilled(b, b.selectedRow) ? b.fileList[static_cast<size_t>(b.selectedRow)] : "";
    updateLabel(b);
    b.listOffset = 0;
    b.scrollSteps = 0;
    b.selectedRow = 0;
    holdListing(b, true);
    if (name.empty() || !highlightName(b, name)) {
        loadListingPage(b, 0, pageLimit(b));
        werase(b.frameWin);
    }
}

} // namespace

void holdListing(Browser &b, bool readAgain) {
    if (!readAgain && isListingPartial(b.listing))
        finishPartialListing(b);
    if (readAgain || !isListingCurrent(b.listing, b.currentPath)) {
        b.listing = DirListing{}; // the old names go before the new are read
        if (!readWatched(b)) {
            b.order = ListOrder::directory;
            updateLabel(b);
            showNotice(NoticeKind::plain, "sorting stopped: directory order");
            if (b.lastKey != keyQuit) // q ends the program: nothing more to list
                readWatched(b);
        }
    }
    b.fileCount = findFileCount(b.listing);
}

void holdListingHead(Browser &b) {
    if (b.order != ListOrder::directory) {
        holdListing(b, true);
        return;
    }
    b.listing = DirListing{};
    ListingRead r;
    startListingRead(r, b.currentPath, b.order, b.showHidden);
    // One name past the page, so that the count says there are more.
    readListingHead(r, pageLimit(b) + 1);
    b.listing = std::move(r.listing);
    b.fileCount = findFileCount(b.listing);
}

void fillPage(Browser &b, int skip, int limit) {
    addFiles(b.listing, b.fileList, skip, limit);
    takePageIds(b);
}

void loadListingPage(Browser &b, int skip, int limit) {
    holdListing(b, false);
    fillPage(b, skip, limit);
}

bool isHighlightAsListed(Browser &b) {
    if (!isSlotFilled(b, b.selectedRow))
        return false;
    const size_t row = static_cast<size_t>(b.selectedRow);
    const std::string name = b.fileList[row];
    if (row < b.pageIds.size() && isSameEntry(b.listing.dir.fd, name.c_str(), b.pageIds[row]))
        return true;
    showNoticef(NoticeKind::error, "%s changed since it was listed", name.c_str());
    reloadKeepingPlace(b);
    return false;
}

void reloadKeepingPlace(Browser &b) {
    const std::string name =
        isSlotFilled(b, b.selectedRow) ? b.fileList[static_cast<size_t>(b.selectedRow)] : "";
    holdListing(b, true);
    if (!name.empty() && highlightName(b, name))
        return;
    loadListingPage(b, b.listOffset, pageLimit(b));
    // Not on the page any more: the highlight stays on its row, or the last name above it.
    const int shown = listedCount(b.listing) - indexAtSkip(b.listing, b.listOffset);
    if (b.selectedRow >= shown)
        b.selectedRow = std::max(shown - 1, 0);
    werase(b.frameWin);
}

bool highlightName(Browser &b, std::string_view name) {
    holdListing(b, false);
    const int at = indexOfName(b.listing, name, 0);
    if (at < 0)
        return false;
    const int last = std::max(b.frameHeight - 2, 0);
    const int first = indexAtSkip(b.listing, b.listOffset);
    int skip = b.listOffset;
    int row = at - first;
    if (at <= last && (at < first || at - first > last)) {
        skip = 0; // on the first page
        row = at;
    } else if (at > first + last) {
        skip = rawPlaceOf(b.listing, at - last); // below: on the last row
        row = last;
    } else if (at < first) {
        skip = rawPlaceOf(b.listing, at - 1); // above: on the second row, where Up leaves it
        row = 1;
    }
    b.listOffset = skip;
    b.scrollSteps = skip;
    b.selectedRow = row;
    loadListingPage(b, skip, pageLimit(b));
    werase(b.frameWin);
    return true;
}

void toggleHidden(Browser &b) {
    if (isFileMode(b))
        return;
    b.showHidden = !b.showHidden;
    relistKeepingName(b);
}

void stepOrder(Browser &b) {
    if (isFileMode(b))
        return;
    switch (b.order) {
    case ListOrder::directory: b.order = ListOrder::name; break;
    case ListOrder::name: b.order = ListOrder::time; break;
    case ListOrder::time: b.order = ListOrder::size; break;
    case ListOrder::size: b.order = ListOrder::directory; break;
    }
    relistKeepingName(b);
}

void toggleDetails(Browser &b) {
    if (isFileMode(b))
        return;
    b.showDetails = !b.showDetails;
    updateLabel(b);
    // The same names: only their facts are taken, and the frame drawn anew.
    loadListingPage(b, b.listOffset, pageLimit(b));
    werase(b.frameWin);
}
