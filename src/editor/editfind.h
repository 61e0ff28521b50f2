// The editor's reach keys: Ctrl-F finds the last pattern (shared with the
// viewer and the listing) after the cursor, Ctrl-R replaces every match,
// Ctrl-L goes to a line.
#pragma once

#include "files/search.h"

struct Editor;

// Where a find lands: the first match starting after pos, else (wrapped)
// the first in the text, else none (at -1). A match must start a
// character: one inside a UTF-8 sequence is none.
struct FoundMatch {
    int at = -1;
    bool wrapped = false;
};
FoundMatch findMatchAfter(const char *text, int size, int pos, const SearchPattern &pattern);

// Ctrl-F: asks "Find:" (an empty Enter looks for the last pattern again)
// and moves the cursor to the match.
void findFromPrompt(Editor &ed);
// The find for the last pattern from the cursor, as an empty Enter at
// "Find:" makes it: the cursor on the match, scrolled to show it; the
// notice says when it wrapped or found none.
void findLastPattern(Editor &ed);
// Ctrl-R: asks "Replace:" (empty: the last pattern) and "With:", then
// replaces every match, left to right, as one change.
void replaceFromPrompt(Editor &ed);
// Replaces every match of the last pattern with with (n bytes) as one
// change, the cursor kept on its byte; says how many, or why none.
void replaceLastPattern(Editor &ed, const char *with, int n);
// Ctrl-L: asks "Go to line:" and goes to the start of that line.
void goToLineFromPrompt(Editor &ed);
// The start of line (from 1; past the end: the last line; "$": the last)
// with the line in the window's middle where it can be; false for a text
// that is not a line number.
bool goToLine(Editor &ed, const char *line);
