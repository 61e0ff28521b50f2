// Ctrl-L in the listing: the "Go to:" prompt, which lists the directory
// typed, or a file's directory with the file highlighted, and completes the
// path's last part on Tab.
#pragma once

#include "browser/state.h"

// Ctrl-L: asks for a place and goes there; a path that does not exist is
// told and asked again.
void goToPlace(Browser &b);
