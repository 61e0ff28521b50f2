// The editor as the browser sees it: one editor run over one file, and the
// modal save-location prompt that the browser borrows for new file names.
#pragma once

// The cancel marker: as initial text of getSaveLoc it asks for an empty
// field; as its result it means the user cancelled. An array, so that every
// unit compares against the one object: a pointer to a literal may point to
// a different copy of "$$$" in each unit.
inline constexpr char cancelMarker[] = "$$$";

// Edits the file at path until the user saves (Ctrl-S) or quits (Ctrl-C);
// leaves curses with endwin.
void run(const char *path);

// Asks for a file name in a small box placed by the caller's window size.
// Returns cancelMarker itself when cancelled, else a new[]-allocated text
// that the caller owns (release it with delete[]).
const char *getSaveLoc(int width, int height, const char *initialText);
