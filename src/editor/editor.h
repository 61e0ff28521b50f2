// The editor as the browser sees it: one editor run over one file, and the
// modal save-location prompt that the browser borrows for new file names.
#pragma once

#include "terminal/prompt.h"

struct ScreenBehind;

// How an editor run ended.
enum class EditorEnd {
    closed,     // saved, quit, or the terminal gone (changed text kept in a recovery file)
    windowLost, // curses could not create its window: changed text was kept in a
                // recovery file, and the program is to end with status 1
};

// Edits the file at path until the user saves (Ctrl-S) or quits (Ctrl-C);
// leaves curses with endwin on every way out. After a change of the
// terminal's size the screen around the editor's window is drawn again from
// behind, when given, which notes the size it was drawn at.
EditorEnd run(const char *path, ScreenBehind *behind = nullptr);
