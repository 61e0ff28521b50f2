// What the browser's screen tests share: where the frame, the listed names
// and the viewer's text are, reading them back off the screen, and walking
// the listing by the names it shows.
#pragma once

#include <string>
#include <vector>

#include "harness.h"
#include "terminal/geometry.h"

namespace browser {

using ::nameColumn;
using ::viewerColumn;
inline constexpr int nameScreenColumn = frameLeft + nameColumn;
// Names a 24-row screen shows: frame rows 1 to 16 of its 17.
inline constexpr int shownRows = 16;
// The edit/view question of file mode and its place in the frame.
inline constexpr const char *question = "Do you want to (e)dit or (v)iew this file?";
inline constexpr int questionRow = 5;
inline constexpr int questionColumn = 5;

// The frame's rows and columns on the test's screen.
int frameHeight(const e2e::Terminal &t);
int frameWidth(const e2e::Terminal &t);

// Starts dirpad with the arguments in the working directory (empty: ours).
e2e::Launch at(std::vector<std::string> args, const std::string &cwd = "");
// The path line as a test writes it: the path from column 1.
std::string pathLine(const std::string &path);

// Frame row r from frame column col on, trailing blanks removed.
std::string frameText(const e2e::Terminal &t, int r, int col = 0);
// The names on the frame's rows 1 to the last from the name column, with
// the empty rows at the end left out.
std::vector<std::string> shownNames(const e2e::Terminal &t);
// The first names of the directory's stream, as many as a 24-row screen
// shows: the listing from its top.
std::vector<std::string> topOfListing(const std::string &dir);
// What the viewer shows: frame rows 1 to the last, from the viewer's column.
std::vector<std::string> viewerRows(const e2e::Terminal &t);
// The frame shows the edit/view question in its place.
bool asksQuestion(const e2e::Terminal &t);
// Page rows whose first name cell is in reverse video.
std::vector<int> highlightedRows(const e2e::Terminal &t);
// The page row drawn in reverse video, or -1.
int highlightedIndex(const e2e::Terminal &t);
// The page row at which name is listed, or -1.
int listedIndex(const e2e::Terminal &t, const std::string &name);
// Index of name in the directory's stream, -1 when absent.
int indexOf(const std::string &dir, const std::string &name);
// The background colour of every cell, row by row: what a screen of
// spaces still tells apart.
std::vector<int> backgrounds(const e2e::Terminal &t);
// The colours of backgrounds above the last row, where notices show.
std::vector<int> aboveNoticeRow(const e2e::Terminal &t, const std::vector<int> &colours);

void pressTimes(e2e::Terminal &t, VTermKey key, int times);
// Moves the highlight onto name with Up and Down; fails the test when it is not listed.
void highlight(e2e::Terminal &t, const std::string &name);
// Highlights name and presses Enter.
void open(e2e::Terminal &t, const std::string &name);

} // namespace browser
