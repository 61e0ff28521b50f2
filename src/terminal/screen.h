// What lies behind the windows: the colours and themes, the help rows, the
// path line and the frame's shadow, drawn alike by the browser and, after a
// new size, by the editor, whose window lies over the browser's frame.
#pragma once

#include <curses.h>

constexpr int themeStart = 1;       // the start-up look
constexpr short pairFileEntry = 4;  // the colour of regular files in the listing
constexpr short pairSelection = 19; // the editor's selected text, defined by the editor

// The browser's screen around its frame as data, so that a window over it
// can draw it again at a new size without calling back into the browser.
struct ScreenBehind {
    const char *pathLine = nullptr; // the path line's text; null while none is shown
    const char *pathLabel = "";     // what the listing shows unlike the default, after the path
    int theme = themeStart;         // the colour theme on screen, 0 to 2
    int drawnRows = -1;             // the screen's size drawBehind last drew it at
    int drawnCols = -1;
};

// Redefines the colours and sets up every colour pair of the themes.
void setUpColours();
// The theme after theme in the order Ctrl-D steps through: 1, 2, 0, 1 ...
int nextTheme(int theme);
// Puts theme on screen: both backgrounds, the file entries' colour (with
// the green of the themes that set their own) and the notice's. Not refreshed.
void applyTheme(int theme, WINDOW *frame);
// The backgrounds of theme on stdscr and on the frame.
void setBackgrounds(int theme, WINDOW *frame);
// The same on a screen and a frame that hold nothing yet, as at start-up.
void setBlankBackgrounds(int theme, WINDOW *frame);
// The frame's background in theme.
void setFrameBackground(int theme, WINDOW *frame);
// Draws the browser's help rows on rows 1 and 2. With lineFeed the second
// row ends in a line feed, which clears the rest of it and may wrap onto row 3.
void drawHelpRows(bool lineFeed);
// Blanks the help rows.
void clearHelpRows();
// Prints path from column 1 of row 0, keeping only its last cells when it
// and label are wider than the row (width columns) less two; then label
// (plain ASCII) and tail.
void drawPathLine(const char *path, const char *label, int width, const char *tail);
// Draws the shadow of a frame of frameRows x frameCols at its place.
void drawShadow(int frameRows, int frameCols);
// Draws the screen around the frame afresh at the terminal's present size:
// the theme's background, the shadow, the help rows, row 3 blank, the path
// line when one is shown and the notice while one is; notes the size in behind. Staged only; the
// next update repaints the whole terminal, whose contents after a change of size are unknown.
void drawBehind(ScreenBehind &behind);
// True when drawBehind last drew behind at the terminal's present size.
bool isDrawnAtPresentSize(const ScreenBehind &behind);
// A window that cannot be created: the message on standard error after
// curses has been left.
void reportLostWindow();
