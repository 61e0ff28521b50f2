// Path tests and edits, bounded path joins and the paged directory listing
// that the browser shows, with its one-read finds.
#pragma once

#include <string>
#include <vector>

#include "files/search.h"

// Every path buffer of the browser holds a path of up to this many bytes
// with its terminator.
constexpr int pathCapacity = 4096;

// One page of entry names; an empty string is an empty slot. addFiles grows
// it by 100 slots whenever a page uses its last slot.
using NameArray = std::vector<std::string>;

// True when the path can be reached (access with F_OK succeeds).
bool fileExists(const char *path);
// True for a regular file (links followed) and for a path that cannot be reached.
bool isFile(const char *path);
// True for a directory (links followed).
bool isDirectory(const char *path);
// Appends "/" to a path that does not end with one, in a buffer of capacity
// bytes. False, leaving the path unchanged, when there is no room for it.
bool addSlash(char *path, int capacity);
// A directory path (ending in "/") that cannot be reached is cut back to its
// nearest existing ancestor directory, "/" at worst. True when it was cut;
// false, leaving it unchanged, for a reachable path or one not ending in "/".
bool cutToExistingDirectory(char *path);
// Cuts a path back to the directory one level up, ending in "/".
void removeDirFromPath(char *path);
// Cuts a file's path back to the directory it lies in, its "/" kept; a path
// with no "/" (never an absolute one) becomes "/", the one directory left.
void cutToFileDirectory(char *path);

// Number of entries other than "." and ".."; 0 when the path is no readable directory.
int findFileCount(const char *path);
// Empties every slot, then stores up to limit names found after skipping
// skip raw directory entries.
void addFiles(const char *path, NameArray &fileList, int skip, int limit);
// Where an entry stands in a directory as readdir gives it.
struct EntryPlace {
    int raw = -1;     // raw entries before it, "." and ".." counted; -1 for none
    int ordinal = -1; // entries before it, "." and ".." not counted
};
// What a find in a directory came to.
struct EntryFind {
    EntryPlace match;       // the entry found; raw -1 when none
    int pageFirst = -1;     // ordinal of the page's first entry; -1 for none
    int count = 0;          // entries, "." and ".." not counted
    int rawOneBefore = -1;  // raw place of the entry just before the match; -1 for none
    int rawRowsBefore = -1; // raw place of the entry rows before it; -1 for none
    // The names of the page from rawRowsBefore (up to pageLimit of them),
    // taken in the same read when the match was the first after the start
    // entry; empty otherwise.
    std::vector<std::string> pageBelow;
};
// One read of the directory for the next entry after (forward) or before
// the one at page row row of the page that skips pageSkip raw entries
// whose name holds the pattern's bytes, wrapping once around the
// directory's end; the start entry itself counts only after the wrap.
// Notes where the pages that show the match on their second row or on row
// rows start, and keeps the names of the latter (pageLimit of them) for a
// forward match found after the start entry.
EntryFind findEntry(const char *path, const SearchPattern &pattern, int pageSkip, int row,
                    bool forward, int rows, int pageLimit);
// Puts names into fileList as addFiles would have stored them.
void setPage(NameArray &fileList, const std::vector<std::string> &names);
// The raw skip of the page whose last of rows entries is the directory's
// last entry (0 when all fit), in *count the entries and in page that
// page's names as addFiles would take them from the skip; one read.
int lastPageSkip(const char *path, int rows, int *count, std::vector<std::string> &page);
// A name array of 100 empty slots, as the browser starts with.
NameArray newNameArray();
// The skip count for addFiles, at least from, whose page holds name on row
// `row` or above: from itself when the page from there does, else the
// smallest that brings the name up to that row, whatever raw entries ("."
// and ".." anywhere in the stream) lie between. -1 when the name is not in
// the stream after from raw entries.
int findOffsetShowingName(const char *path, const std::string &name, int from, int row);

// Copies head followed by tail into out (capacity bytes with terminator).
// Returns false, leaving out unchanged, when the result would not fit.
bool joinPath(char *out, int capacity, const char *head, const char *tail);
// Resolves "." and ".." segments of an absolute path in place, lexically;
// repeated slashes are kept.
void resolveDots(char *path);
// Forms the absolute start path from the command-line argument (nullptr for
// none) and the working directory (nullptr when it could not be read), with
// "." and ".." segments resolved. Returns false when it cannot be formed in
// capacity bytes or needs a working directory that is missing.
bool formStartPath(char *out, int capacity, const char *arg, const char *cwd);
