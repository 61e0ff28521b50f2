// The editor's undo history: every change to the text as the bytes it
// removed and inserted at one offset, grouped as the keys made them, kept
// for one editor run within a byte budget, the oldest dropped first.
#pragma once

#include <cstddef>
#include <deque>
#include <string>

// The most the kept changes take; the oldest go first beyond it.
constexpr size_t historyBudget = size_t{32} << 20;

// One piece of a change: at pos, removed gave way to inserted.
struct TextPiece {
    int pos = 0;
    std::string removed;
    std::string inserted;
    int posBefore = 0;      // textPos before the key that made it
    int posAfter = 0;       // textPos after it
    bool joinsPrev = false; // part of the same change as the piece before
};

// The changes of one run: pieces[0, done) can be undone, the rest redone.
struct History {
    std::deque<TextPiece> pieces;
    size_t done = 0;
    size_t bytes = 0;          // what the pieces take, against historyBudget
    size_t droppedChanges = 0; // the oldest changes, dropped for the budget
    bool keyRecorded = false;  // the key being handled has changed the text
    bool typedNow = false;     // that key types a character
    bool typingRun = false;    // the last key typed a character: the next one joins it
    int keyPosBefore = 0;      // textPos when the key came
};

// A key comes, with the cursor at textPos: what it changes is one change,
// joined to the one before when both type a character.
void startKey(History &h, int textPos);
// The key being handled types a character.
void noteTyping(History &h);
// The key is handled, leaving the cursor at textPos.
void endKey(History &h, int textPos);
// Ends a run of typing, so that the next character typed is a change of its own.
void endTypingRun(History &h);
// Records n bytes inserted at pos, or removed from pos, as part of the key's change.
void recordInserted(History &h, int pos, const char *bytes, int n);
void recordRemoved(History &h, int pos, const char *bytes, int n);
// True when a change can be undone, or redone.
bool canUndo(const History &h);
bool canRedo(const History &h);
// The pieces of the change to undo (last first) or redo (first first):
// [first, last) of pieces; moves done past them.
struct PieceRange {
    size_t first = 0;
    size_t last = 0;
};
PieceRange takeUndo(History &h);
PieceRange takeRedo(History &h);
