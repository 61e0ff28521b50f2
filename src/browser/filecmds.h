// The browser's file keys: a new file, the copy of the highlighted file
// and its paste into the directory shown.
#pragma once

#include "browser/state.h"

// Ctrl-N: asks for a name and edits it in the directory shown.
void newFile(Browser &b);
// Ctrl-P: copies the highlighted regular file into the copy file.
void copyEntry(Browser &b);
// Ctrl-V: pastes a pending copy here, never over an existing file.
void pasteCopy(Browser &b);
