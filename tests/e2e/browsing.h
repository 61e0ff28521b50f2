// Screen helpers for the browser's file tests: reading frame rows and
// walking the listing by the names it shows.
#pragma once

#include <string>
#include <vector>

#include "harness.h"

namespace e2e {

// The frame's place on the screen, as the browser sets it up.
inline constexpr int frameTop = 5;
inline constexpr int frameLeft = 5;
// The frame column of every listed name, and the viewer's column.
inline constexpr int nameColumn = 5;
inline constexpr int viewerColumn = 1;

// Frame row r from frame column col on, trailing blanks removed.
std::string frameText(const Terminal &t, int r, int col = 0);
// What the viewer shows: frame rows 1 to the last, from the viewer's column.
std::vector<std::string> viewerRows(const Terminal &t);
// The page index at which name is listed, or -1.
int listedIndex(const Terminal &t, const std::string &name);
// The page index drawn in reverse video, or -1.
int highlightedIndex(const Terminal &t);
// Moves the highlight onto name with Up and Down; fails the test when it is not listed.
void highlight(Terminal &t, const std::string &name);
// Highlights name and presses Enter.
void open(Terminal &t, const std::string &name);
// The background colour of every cell, row by row: what a screen of
// spaces still tells apart.
std::vector<int> backgrounds(const Terminal &t);
// The bytes of a file, or "<missing>" when it cannot be read.
std::string fileBytes(const std::string &path);

} // namespace e2e
