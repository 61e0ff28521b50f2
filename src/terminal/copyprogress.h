// A long copy or paste run a block at a time: its progress on the notice
// row, Esc to stop it, and the keys typed meanwhile given back after.
#pragma once

#include <curses.h>

#include <ctime>

#include "files/stagedfile.h"
#include "terminal/clock.h"
#include "terminal/keys.h"

// A long copy shown on the notice row: what is copied, since when, and the
// keys typed meanwhile, which are given back when it ends.
struct CopyProgress {
    const char *verb = "copying";     // the notice's first word
    const char *name = "";            // the file copied
    WINDOW *win = nullptr;            // the window keys are read from
    timespec started{};               // when the copy began
    timespec lastShown{};             // when the notice was last drawn
    timespec lastLook{};              // when the keys were last looked at
    bool shown = false;               // the notice has been drawn
    bool cancelled = false;           // Esc or Ctrl-C stopped the copy
    int held[givenBackCapacity] = {}; // keys typed meanwhile, in order
    int heldCount = 0;                // how many held holds
    FittedSteps steps{0, 0, 0};       // the next step's bytes, set by startProgress
};

// Starts watching a copy of name, keys read from win.
void startProgress(CopyProgress &p, const char *verb, const char *name, WINDOW *win);

// Runs the block copy to its end. Between blocks, at least every tenth of a
// second, reads the keys typed: Esc and Ctrl-C stop the copy (failed,
// p.cancelled set), others are held; once half a second has passed, shows
// "VERB NAME  42%  1.2 GB/s" (the bytes done where the size is unknown) at
// most ten times a second. A block that takes long makes the next ones
// shorter, however slow the file system. Once as many keys are held as can
// be given back, no more are read until the copy ends: the rest wait where
// they are, an Esc among them then a key like any other.
CopyStep runWatchedCopy(BlockCopy &blocks, CopyProgress &p);

// After the copy: takes the progress notice away and gives the keys typed
// meanwhile back to the window's input, to be read in their order.
void endProgress(CopyProgress &p);
