// Following the terminal's size: whether the screen can hold the program,
// and the one notice shown, keys waited through, while it cannot.
#pragma once

enum class SmallWait {
    resumed, // the screen is big enough again: the caller lays itself out
    quit,    // "q" was pressed where it ends the program
    gone,    // the terminal has gone for good
};

// True when the terminal can place text at a row and column, as the program
// needs; a terminal that cannot (TERM=dumb) would show a blank screen. One
// that curses does not know at all counts as able: initscr says so itself.
// Called before curses starts.
bool canTerminalPlaceText();
// True while the screen has fewer rows or columns than the browser needs.
bool isScreenTooSmall();
// While the screen is too small: clears it, shows the notice in the
// terminal's default colours and reads keys, discarding them, until a new
// size is big enough. With quitOnQ, "q" ends the wait as quit. Returns
// resumed at once when the screen is big enough.
SmallWait waitWhileTooSmall(bool quitOnQ);
// True when the screen still has the size that the caller laid itself out
// for: a resize signal at an unchanged size (a terminal multiplexer attaching
// again) then changes nothing, and every cell and the cursor stay as they are.
bool isSizeUnchanged(int rows, int cols);
// Clears the terminal, at once, to its own default colours, which the cells
// that the program leaves plain keep until endDefaultColours; what curses
// has staged is covered.
void clearToDefaultColours();
// Gives plain cells the program's colours again, after clearToDefaultColours.
void endDefaultColours();
