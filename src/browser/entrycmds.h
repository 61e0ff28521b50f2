// The browser's entry keys: the highlighted entry moved to the trash,
// deleted for ever or renamed, the latest trash move undone, a directory
// made here; each asks first and tells on the notice row what it did.
#pragma once

#include "browser/state.h"

// Delete and F8: asks, then moves the highlighted entry to the trash (or,
// with no trash here, asks to delete it for ever).
void trashHighlighted(Browser &b);
// Shift-Delete and "D": asks, then deletes the highlighted entry for ever.
void deleteHighlighted(Browser &b);
// "u": puts the latest entry moved to the trash from here back.
void restoreTrashedHere(Browser &b);
// F2 and "r": renames the highlighted entry, never over an existing name.
void renameHighlighted(Browser &b);
// F7 and "+": makes a directory here and highlights it.
void makeDirectoryHere(Browser &b);
