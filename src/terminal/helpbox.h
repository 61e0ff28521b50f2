// The help box: every key of the browser, the viewer or the editor listed
// in a box over the frame, scrolled with the arrow and page keys.
#pragma once

#include <curses.h>

// Whose keys the box lists.
enum class HelpKeys { browser, viewer, editor };

// How the box was left.
enum class HelpEnd {
    closed,  // a key closed it; the caller repaints what the box covered
    resized, // a new size, after the too-small wait: the caller repaints its
             // screen at that size and shows the box again over it
    gone,    // the terminal has gone: the caller ends as after "q"
};

// Shows the box over the frame at row frameTop, column frameLeft, in the
// colours of over (the frame's window), from its line top (kept across a
// new size), until a key other than Up, Down, Page Up and Page Down, which
// is consumed, or a new size; while the screen is too small the notice
// shows first.
HelpEnd showHelpBox(HelpKeys keys, WINDOW *over, int &top);
