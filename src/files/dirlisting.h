// The listing the browser keeps of the directory shown: every name read in
// one pass, with what it is sorted by, in the order shown, valid while the
// directory's change and modification times hold. Read in spans, so that
// the caller can show progress and stop a long read between them.
#pragma once

#include <dirent.h>
#include <sys/types.h>

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "files/fdhandle.h"

// The orders the listing can be shown in, in the order a key steps through them.
enum class ListOrder {
    directory, // as the directory stream yields the names
    name,      // natural order, directories first, ASCII case folded
    time,      // modification time, newest first
    size,      // size, largest first, directories first
};

// One name of the listing and what it is sorted by.
struct ListedEntry {
    size_t nameAt = 0;             // offset of the name in the listing's names
    long long size = 0;            // bytes, link not followed; time and size orders only
    long long modified = 0;        // modification time in nanoseconds; time and size orders only
    unsigned short nameLength = 0; // bytes of the name
    bool isDirectory = false;      // a directory itself, not a link to one
};

// Closes a directory stream.
struct DirCloser {
    void operator()(DIR *d) const { closedir(d); }
};

// A directory's kept listing.
struct DirListing {
    std::string path; // the directory read, as the browser named it
    FdHandle dir;     // the directory itself, held open for the *at calls
    ListOrder order = ListOrder::directory;
    bool showHidden = true;           // names that begin with "." are listed
    std::string names;                // every listed name, each followed by a NUL
    std::vector<ListedEntry> entries; // the names in the order shown
    int dotRaw[2] = {-1, -1};         // raw stream places of "." and "..", ascending;
                                      // -1 when absent or the skip is not raw
    bool isRead = false;              // read (an unreadable directory reads as empty)
    dev_t device = 0;                 // the directory's device and inode at the read
    ino_t inode = 0;
    long long changed = -1; // its change and modification times (ns) at the read
    long long modified = -1;
    long long readAt = 0;                 // the wall clock (ns) when the read began
    std::unique_ptr<DIR, DirCloser> rest; // the stream, while names are left to read in it
    int raw = 0;                          // raw stream entries read
};

// A read of a listing under way: what is read so far, and how far it has come.
struct ListingRead {
    DirListing listing;   // what is read so far, its stream among it
    size_t statted = 0;   // entries whose size and time are taken
    size_t sortWidth = 0; // merge pass under way; 0 while the runs are sorted
    size_t sortAt = 0;    // where the present sort pass has come to
    bool done = false;    // sorted and ready to take
};

// Where a read stands, for its progress.
enum class ReadPhase { reading, statting, sorting, done };

// Compares two names in natural order: runs of digits as numbers, ASCII
// letters case folded, other bytes as unsigned; names equal so are ordered
// by their bytes. Negative, zero or positive as a sorts before, with or after b.
int compareNatural(const char *a, size_t aLength, const char *b, size_t bLength);

// Starts reading path in order, the hidden names kept or not. A directory
// that cannot be opened reads as empty at once.
void startListingRead(ListingRead &r, const char *path, ListOrder order, bool showHidden);
// Reads, takes sizes and times, or sorts, about span entries' worth; the
// phase it stands in after, done when the listing is ready.
ReadPhase readListingSpan(ListingRead &r, int span);
// How far the present phase has come: the names read so far while reading
// (whose end is unknown), else a percentage, 0 to 99.
long long readProgress(const ListingRead &r, ReadPhase phase);
// The whole read in one call.
DirListing readListing(const char *path, ListOrder order, bool showHidden);
// Reads, in directory order, until at least names names are listed or the
// stream ends; the rest stays to read (see isListingPartial).
void readListingHead(ListingRead &r, int names);
// True while a listing read in directory order has names left in its stream.
bool isListingPartial(const DirListing &l);
// Takes up a partial listing again to read the rest of it.
void resumeListingRead(ListingRead &r, DirListing &&l);

// True while the listing still holds for path: the same directory, its
// change and modification times as they were, and the modification time
// more than a second before the read (a change within that tick may not
// have moved it).
bool isListingCurrent(const DirListing &l, const char *path);
// The listed names.
int listedCount(const DirListing &l);
// The name at index i of the order shown.
std::string_view listedName(const DirListing &l, int i);
// Where the name at index stands for a raw skip: its place in the stream,
// "." and ".." counted, in directory order with every name; else the index
// itself. A page that skips that many entries begins with the name.
int rawPlaceOf(const DirListing &l, int index);
// The index of the name a page that skips skip begins with (the count when
// none); "." and ".." counted in the skip where it is raw.
int indexAtSkip(const DirListing &l, int skip);
// Index of name, searching from index from on; -1 when it is not there.
int indexOfName(const DirListing &l, std::string_view name, int from);
// The raw skip, at least from, whose page shows the name at index on row
// row or above: from itself when the page from there does, else the least
// that brings it up to that row. -1 when the index lies before from's page.
int skipShowingIndex(const DirListing &l, int index, int from, int row);

// What the details columns show of an entry.
struct EntryFacts {
    long long size = 0;       // bytes, its link not followed
    long long modified = 0;   // modification time, nanoseconds
    bool isDirectory = false; // a directory itself
    bool known = false;       // false: it could not be looked at
};
// Looks at name in the directory open as dirfd, its link not followed.
EntryFacts takeEntryFacts(int dirfd, const char *name);
// The size column: "DIR" for a directory, bytes below 1024, else one
// decimal below 10 and none above, in K, M, G, T ("4.0K", "12M").
void formatEntrySize(char *out, size_t capacity, const EntryFacts &f);
// The time column: "HH:MM" for a time on the local date of now, else
// "YYYY-MM-DD"; both in nanoseconds.
void formatEntryTime(char *out, size_t capacity, long long modified, long long now);
