// The one-line prompts in a small box over one field editor: the
// save-location prompt that the editor and the browser's new file share,
// and the find prompt of the listing and the viewer.
#pragma once

#include <memory>

// The cancel marker: as the initial text of a field (fillField) it asks for
// an empty one. An array, so that every unit compares against the one
// object: a pointer to a literal may point to a different copy of "$$$" in
// each unit.
inline constexpr char cancelMarker[] = "$$$";

constexpr int promptCapacity = 4096; // bytes of a field's text with its terminator

// How a prompt ended.
enum class PromptEnd {
    confirmed,  // Enter: the field holds the answer
    cancelled,  // Ctrl-C or Esc, the terminal gone, or a screen that cannot hold the box
    resized,    // a new size: the caller repaints itself and asks again with the field
    windowLost, // curses could not create the box: the program is to end
    completing, // Tab in the "Go to:" prompt: the caller completes the field and asks again
};

// A prompt's field, kept by the caller across the asks that a new size splits
// a prompt into: the text typed so far and the cursor in it.
struct PromptField {
    std::unique_ptr<char[]> text{new char[promptCapacity]()}; // NUL-terminated
    int length = 0;                                           // bytes of the text
    int cursor = 0;         // where the next typed byte goes, 0 to length
    bool reopening = false; // a new size ended the last ask: the box goes over a repainted screen
};

// Sets the field to initialText (cut at the field's capacity), the cursor
// at its end; the cancel marker itself gives an empty field.
void fillField(PromptField &field, const char *initialText);
// Asks for a file name in the field, in a small box placed by the caller's
// window size (width x height), until Enter, Ctrl-C, the terminal's loss or a
// new size; see PromptEnd. Raw mode is on from its first ask.
PromptEnd askSaveLoc(int width, int height, PromptField &field);
// The same prompt titled "Find:", for a pattern to look for.
PromptEnd askFind(int width, int height, PromptField &field);
// The same prompt titled "Rename to:", for an entry's new name.
PromptEnd askRenameTo(int width, int height, PromptField &field);
// The same prompt titled "New directory:", for a directory to make.
PromptEnd askNewDirectory(int width, int height, PromptField &field);
// The same prompt titled "Go to:", for a path; Tab ends it as completing.
PromptEnd askGoTo(int width, int height, PromptField &field);
// The same prompt under a title of the caller's (the editor's "Replace:",
// "With:" and "Go to line:").
PromptEnd askTitled(int width, int height, PromptField &field, const char *title);
// The same titled "Find backwards:", for the viewer's search back.
PromptEnd askFindBackwards(int width, int height, PromptField &field);
// The same titled "Go to line:", for the viewer's line number or N%.
PromptEnd askGoToLine(int width, int height, PromptField &field);
