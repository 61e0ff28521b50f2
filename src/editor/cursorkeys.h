// The editor's keys that move the cursor or erase at it, over whole
// characters and display rows, and the step after every key that puts the
// cursor on textPos's cell, scrolling as little as shows it.
#pragma once

struct Editor;

// Left, Right: one character back or on, across line ends.
void moveLeft(Editor &ed);
void moveRight(Editor &ed);
// Up, Down: to the kept column of the row above or below, or that row's end.
void moveUp(Editor &ed);
void moveDown(Editor &ed);
// Home: the start of the row. End: the end of the line, before its newline.
void moveHome(Editor &ed);
void moveEnd(Editor &ed);
// Ctrl-Home, Ctrl-End: the start and the end of the text.
void moveToTextStart(Editor &ed);
void moveToTextEnd(Editor &ed);
// Page Down, Page Up: the text one row up or down, the cursor with it.
void scrollDown(Editor &ed);
void scrollUp(Editor &ed);
// Backspace: removes the character before the cursor (joining lines at a
// line's start). Delete: the one at the cursor (at a line's end, its newline).
void eraseBefore(Editor &ed);
void eraseAt(Editor &ed);

// After a key: textPos inside the text and on a character's first byte,
// and the cursor on its cell, topLine moved as little as shows it.
void keepCursorOnTextPos(Editor &ed);
