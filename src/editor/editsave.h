// The editor's load and save as its key loop calls them: the notices that
// tell what a load left out, and the Ctrl-S and Ctrl-O flow.
#pragma once

struct Editor;
struct PromptField;

// Whether a save ends the editor (Ctrl-S) or editing goes on (Ctrl-O).
enum class SaveMode { leave, stay };

// How a save went, for the key loop to act on: the prompt's box has lain
// over the window in every case, so the loop draws every row again.
enum class SaveEnd {
    saved,      // written under the name chosen
    resized,    // the prompt ended for a new size: the loop lays the editor out
                // at that size and calls again with the field as it was left
    windowLost, // the prompt's window could not be made: the run ends
    notSaved,   // cancelled, asked first, refused or failed (the notice says
                // why): editing goes on with everything as it was
};

// The name the save prompt offers: the one a save asked about, else the file's.
const char *offeredSaveName(const Editor &ed);
// Asks for a name in field and saves the text there. After a save that
// stays, the saved file is what the text counts as unchanged against, and
// its name what the next prompt offers.
SaveEnd saveToChosenName(Editor &ed, PromptField &field, SaveMode mode);
// Tells what the load left out of the file, and that saving over it is refused.
void noteLoad(const Editor &ed);
