// The editor's selection and its cut text: Shift-arrows and the mark
// select, Ctrl-K cuts, Ctrl-T and Alt-6 copy, Ctrl-U pastes; the cut text
// lasts for the program's run, so it can be pasted into another file.
#pragma once

#include <curses.h>

#include <string>

struct Editor;

// The selection: from the mark to textPos, whichever comes first.
struct Selection {
    bool on = false;
    int mark = 0;         // where it was begun
    bool byShift = false; // begun by a Shift-arrow: a plain move drops it
    bool cutRun = false;  // the last key cut: Ctrl-K again adds to the same cut
};

// The bytes [from, to) of the text, empty when from == to.
struct TextSpan {
    int from = 0;
    int to = 0;
};

// The cut text, kept for the program's run.
std::string &cutText();
// The selected bytes; empty when nothing is selected.
TextSpan selectedSpan(const Editor &ed);
// Before a key's action: a plain move drops a Shift selection, any key but
// Ctrl-K ends a run of cuts.
void noteKeyForSelection(Editor &ed, int key);
// After a key that changed the text: the selection goes, its offsets no
// longer being the text's.
void dropSelection(Editor &ed);
// A Shift-arrow: the selection begins at the cursor unless one is on.
void extendSelection(Editor &ed);
// Ctrl-^: sets the mark at the cursor, or drops it when one is set.
void toggleMark(Editor &ed);
// Ctrl-K: cuts the selection, or the cursor's line (added to the cut
// before it when the last key cut too).
void cutSelectionOrLine(Editor &ed);
// Ctrl-T and Alt-6: copies the selection, or the cursor's line.
void copySelectionOrLine(Editor &ed);
// Ctrl-U: pastes the cut text at the cursor, unless it would pass the capacity.
void pasteCutText(Editor &ed);

// Defines the selection's colour pair, when there are colours.
void defineSelectionColours();
// The attributes that show a selected cell: a colour pair of its own, or
// underline where there are no colours.
attr_t selectionAttrs();
short selectionPair();
// A cell as read back, the selection's marking taken off, as the screen
// probes compare it.
chtype unmarkedCell(chtype cell);
// Marks n drawn cells of a row from col as selected, their own attributes kept.
void markSelectedCells(WINDOW *win, int row, int col, int n);
