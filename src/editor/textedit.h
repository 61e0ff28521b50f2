// The editor's changes to its text: runs of bytes inserted and removed at
// once, each edit recorded for undo, and undo and redo themselves.
#pragma once

struct Editor;
struct TextChanges;

// Opens a gap of n bytes at pos (0 to size) of the text of size bytes and
// copies bytes into it; does nothing when the text would pass its capacity
// or pos lies outside it. Recorded in changes when given.
bool insertBytes(char *buffer, int &size, int pos, const char *bytes, int n,
                 TextChanges *changes = nullptr);
// Removes the n bytes from pos; does nothing unless they lie in the text.
// The tail stays NUL. Recorded in changes when given.
bool removeBytes(char *buffer, int &size, int pos, int n, TextChanges *changes = nullptr);

// True when n more bytes still leave the text within its capacity.
bool hasRoomFor(const Editor &ed, long long n);
// The editor's own edits: the text changed at pos, the change kept in the
// history and for the next pass; false, nothing changed, when refused.
bool insertText(Editor &ed, int pos, const char *bytes, int n);
bool removeText(Editor &ed, int pos, int n);

// Ctrl-Z: the last change undone, the cursor where it was made.
void undoChange(Editor &ed);
// Ctrl-Y: the last change undone made again, the cursor after it.
void redoChange(Editor &ed);
