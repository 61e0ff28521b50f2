// The editor: one editor run over one file in a fixed text buffer, its
// display and screen probes, and the save-location prompt.

#include "texted.h"

void run(const char *) {}

const char *getSaveLoc(int, int, const char *) {
    return cancelMarker;
}
