// The viewer's reading in large blocks: line starts found by reading
// backwards, newline counts for true line numbers, and the substring search
// through a file. Each works on an open descriptor over a bounded span, so
// the caller can show progress and take a key between spans. It also keeps
// the one last pattern of the program's run, which the listing, the viewer
// and the editor share.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <string_view>

// The longest pattern the search takes; longer typing is cut here.
constexpr int searchPatternCapacity = 256;

// What to look for: the bytes typed, and whether ASCII case is ignored.
struct SearchPattern {
    char bytes[searchPatternCapacity] = {}; // the pattern, not terminated
    int length = 0;                         // bytes used; 0 matches nothing
    bool foldCase = false;                  // true when the typed text has no capital letter
};

// The last pattern found, kept for the program's run: an empty Enter at a
// find prompt (and n, N) looks for it again, in whichever mode asks.
std::string &lastPattern();

// The pattern for typed text: smart case, ASCII case ignored unless the
// text holds a capital letter; cut at searchPatternCapacity bytes.
SearchPattern makeSearchPattern(std::string_view typed);

// Index in hay of the first match of pattern, or -1. A pattern holding a
// newline or no byte at all never matches.
long findInBytes(const char *hay, size_t size, const SearchPattern &pattern);
// Index in hay of the last match, or -1.
long findLastInBytes(const char *hay, size_t size, const SearchPattern &pattern);

// Number of newline bytes in size bytes.
long countNewlinesInBytes(const char *bytes, size_t size);

// The first match in fd that starts at from or after and before stop,
// read in large blocks; -1 when there is none. The match may end after
// stop. *reached gets where the scan ended: stop, or less at the file's
// end or on a failed read, so a file whose size says nothing is read to
// its real end.
off_t findInFile(int fd, const SearchPattern &pattern, off_t from, off_t stop, off_t *reached);
// The last match in fd that starts at or after stop and before from
// (stop <= from), and lies wholly before limit (the file's end as known);
// -1 when there is none.
off_t findLastInFile(int fd, const SearchPattern &pattern, off_t stop, off_t from, off_t limit);

// Newlines in fd from from up to stop; *reached as for findInFile.
long long countNewlinesInFile(int fd, off_t from, off_t stop, off_t *reached);

// Start of the count-th line that ends at or before at (a line start or
// the file's end), reading backwards from at: 1 gives the line that holds
// the byte before at. 0 when fewer lines lie before at; at for count 0.
// Reads only back to the newline it needs, so its cost grows with the
// lines passed, not with the file.
off_t lineStartBack(int fd, off_t at, long count);

// Passes up to *left newlines of fd from from on, before stop, taking from
// *left each one passed. Returns the offset just after the last one when
// all were passed (*left 0), else where the scan ended: stop, or less at
// the file's end or on a failed read. *reached gets the same.
off_t passNewlinesInFile(int fd, off_t from, off_t stop, long long *left, off_t *reached);

// Offset of the last newline byte of fd at or after floor and before at;
// -1 when there is none (or a read failed). Reads back from at in growing
// blocks, so a line near at costs little.
off_t lastNewlineIn(int fd, off_t floor, off_t at);
