// The editor as the browser sees it: one editor run over one file, and the
// modal save-location prompt that the browser borrows for new file names.
#pragma once

// The cancel marker: as initial text of getSaveLoc it asks for an empty
// field; as its result it means the user cancelled. An array, so that every
// unit compares against the one object: a pointer to a literal may point to
// a different copy of "$$$" in each unit.
inline constexpr char cancelMarker[] = "$$$";

// The screen behind the editor's window or the prompt: the caller's
// procedure that lays its own screen out again at the terminal's present
// size and stages it without updating the terminal, and the state it works
// on. Without a procedure nothing is repainted behind.
struct Backdrop {
    void (*repaint)(void *state) = nullptr;
    void *state = nullptr;
};

// Edits the file at path until the user saves (Ctrl-S) or quits (Ctrl-C);
// leaves curses with endwin. After a change of the terminal's size, behind
// repaints the screen around the editor's window.
void run(const char *path, Backdrop behind = {});

// Asks for a file name in a small box placed by the caller's window size
// (after a change of the terminal's size, the frame's size on the new
// screen, with behind repainting the caller's screen). Returns
// cancelMarker itself when cancelled, else a new[]-allocated text that the
// caller owns (release it with delete[]).
const char *getSaveLoc(int width, int height, const char *initialText, Backdrop behind = {});

// The same prompt under another title (the browser's and the viewer's
// "Find:"), its field starting empty.
const char *askLine(const char *title, int width, int height, Backdrop behind = {});
