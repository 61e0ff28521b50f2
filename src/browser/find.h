// The browser's find and help keys, for the listing and the viewer alike.
#pragma once

#include "browser/state.h"
#include "terminal/helpbox.h"

// Home, End, "/", "?", "g", "G", "n", "N" and "F": the viewer's in file
// mode, the listing's otherwise ("F" is the viewer's alone).
void handleFindKey(Browser &b, int key);
// Ctrl-L in the viewer: the "Go to line:" prompt, then the way there.
void handleGoToKey(Browser &b);
// F1 (and ? in the listing): the help box of the mode, then the screen.
void showHelp(Browser &b, HelpKeys keys);
