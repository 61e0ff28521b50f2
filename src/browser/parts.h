// The browser's own procedures that its file, find and help keys call from
// their units: the listing, the screen's repaint, its prompts and the
// editor's run.
#pragma once

#include <curses.h>

#include "browser/state.h"
#include "terminal/prompt.h"

// Blanks a window's row from its first column.
void clearRow(WINDOW *win, int row);
// Stages both windows for the next update, writing nothing yet.
void stageBoth(const Browser &b);
// Counts and loads the directory from its first entry; the highlight stays.
void reloadFromTop(Browser &b);
// True when the page holds a name at that index.
bool isSlotFilled(const Browser &b, int slot);
// True when currentPath names a file: the viewer's mode.
bool isFileMode(const Browser &b);
// The browser's screen laid out and the page drawn at the present size.
void repaintScreen(Browser &b);
// The prompts the browser asks over its screen.
enum class BrowserPrompt {
    newFileName, // Ctrl-N's save-location prompt
    find,        // the "Find:" prompt
};
// Asks prompt into field over the browser's screen, then takes up the screen
// again. A new size ends an ask with what was typed; the browser repaints
// itself at that size and asks again with it. True when the field was
// confirmed and the program goes on.
bool askOverScreen(Browser &b, BrowserPrompt prompt, PromptField &field);
// Marks the screen and the frame for the next update and stages them.
void restageScreen(const Browser &b);
// True once the program is to end.
bool isEnding(const Browser &b);
// Runs the editor on path, then takes up the screen again.
void editPath(Browser &b, const char *path);
