// The browser's frame and the screen around it, for the loop and for the
// file and find keys alike: the frame laid out, the listing read and drawn,
// the path line, the prompts asked over the screen and the editor's run.
#pragma once

#include <curses.h>

#include "browser/state.h"
#include "terminal/prompt.h"

// The prompts the browser asks over its screen.
enum class BrowserPrompt {
    newFileName,  // Ctrl-N's save-location prompt
    find,         // the "Find:" prompt
    findBack,     // the viewer's "Find backwards:" prompt
    goToLine,     // the viewer's "Go to line:" prompt
    rename,       // the "Rename to:" prompt
    newDirectory, // the "New directory:" prompt
    goTo,         // Ctrl-L's "Go to:" prompt
};

// Sends the screen, then the frame over it.
void refreshBoth(const Browser &b);
// Loads the page from listOffset after a scroll step; the frame is blanked, staged only.
void showScrolledPage(Browser &b, int limit);
// Prints currentPath on the path line of the screen as laid out.
void printPathLine(const Browser &b, const char *tail);
// A new frame where the present screen puts it; false (the old one kept) when it cannot be made.
bool openFrame(Browser &b);
// The rows of the frame the page's names take.
int listingRows(const Browser &b);
// Cells between the name column and the frame's edge.
int nameRoom(const Browser &b);
// Draws the page's names in the frame, the highlighted one reversed; staged only.
void drawListingRows(Browser &b);
// Follows a new terminal size (waiting while too small); false when the program is to end.
bool followTerminalSize(Browser &b, bool quitOnQ);
// A directory that lists as empty because it cannot be read says why.
void noteUnreadableDirectory(const Browser &b);
// Blanks a window's row from its first column.
void clearRow(WINDOW *win, int row);
// Stages both windows for the next update, writing nothing yet.
void stageBoth(const Browser &b);
// Counts and loads the directory from its first entry; the highlight stays.
void reloadFromTop(Browser &b);
// Lists currentPath afresh from its top: the highlight on the first
// entry, no file shown, the path line rewritten.
void listFromTop(Browser &b);
// The browser's screen laid out and the page drawn at the present size; staged only.
void repaintScreen(Browser &b);
// Asks prompt into field over the browser's screen, asking again at a new size, then takes up
// the screen again. True when the field was confirmed and the program goes on.
bool askOverScreen(Browser &b, BrowserPrompt prompt, PromptField &field);
// askOverScreen, telling how the prompt ended: confirmed, completing (Tab
// in "Go to:"), or cancelled (also when the program is to end).
PromptEnd askOverScreenFor(Browser &b, BrowserPrompt prompt, PromptField &field);
// Marks the screen and the frame for the next update and stages them.
void restageScreen(const Browser &b);
// True once the program is to end.
bool isEnding(const Browser &b);
// Runs the editor on path, then takes up the screen again.
void editPath(Browser &b, const char *path);
