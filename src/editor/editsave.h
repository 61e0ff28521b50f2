// The editor's load and save as its key loop calls them: the notices that
// tell what a load left out, and the Ctrl-S flow.
#pragma once

struct Editor;

// Ctrl-S: asks for a name and saves there; a cancel, a save that asks
// first or a failed save goes back to editing with everything as it was.
void saveToChosenName(Editor &ed);
// Tells what the load left out of the file, and that saving over it is refused.
void noteLoad(const Editor &ed);
