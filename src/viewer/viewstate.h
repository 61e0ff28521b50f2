// The viewer's state, kept between keys, and the frame and file the browser
// lends it for a call; what every unit of the viewer shares.
#pragma once

#include <curses.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

#include "files/fdhandle.h"
#include "viewer/viewfile.h"

// How a find in the listing or the viewer ended.
enum class FindEnd {
    found,     // the highlight or the view shows the match, or the key was no find
    notFound,  // no match (in that direction): nothing moved
    stopped,   // Esc or Ctrl-C stopped a long search or count: nothing moved
    quit,      // q stopped it: nothing moved, and the program is to end
    noPattern, // nothing was looked for yet
};

// Follow mode: the file as last shown while following it.
struct ViewFollow {
    bool on = false;  // F: the view follows the file's end as it grows
    dev_t device = 0; // the file then
    ino_t inode = 0;
    off_t size = 0;
    off_t top = 0; // where the first shown line started then
};

// The viewer's state: where it stands in the file shown, kept between keys.
struct Viewer {
    ViewLine viewLine = 1;    // first file line shown, from 1
    int viewWhole = 0;        // file lines last shown whole
    bool viewWrapped = false; // a line shown took more than one row
    bool viewBelow = false;   // text lay below the last row
    ViewPlace viewPlace;      // where the file was last read
    bool fileShown = false;   // drawn for the file the browser handles
    // The place inside a line taller than the frame.
    ViewLine viewRowLine = 0; // the line whose rows the next fields hold; 0 for none
    off_t viewRowAt = 0;      // first byte of the first shown row within that line
    long viewRowCell = 0;     // that byte's cell from the line's first
    int viewRowWidth = 0;     // the frame's width those rows were laid out for
    std::vector<std::pair<off_t, long>> viewRowsAbove; // rows above it, nearest last, for Up
    ViewPlace viewRowPlace;   // the file and line start those rows lie in, to check them by
    bool viewMarked = false;  // the pattern's matches are drawn reversed until it is left
    off_t viewMatchAt = -1;   // the match last found, for n and N; -1 once the view moved
    ViewPlace viewMatchPlace; // the file that match was found in, to check it by
    ViewFollow follow;        // F's follow mode
    // The file shown, kept open between keys while its path names it.
    FdHandle file;
    struct stat fileSeen {};  // its fstat at the key's look-ahead
    bool seenForDraw = false; // the draw of the same key takes fileSeen as it is
    // What the frame shows was drawn from: a key that moved nothing on a
    // file unchanged since leaves it as it stands.
    bool movedNothing = false;  // the key just handled moved nothing, fileSeen fresh
    struct stat drawnSeen {};   // the file as the last draw saw it
    WINDOW *drawnWin = nullptr; // the frame it drew in, and its size
    int drawnHeight = 0;
    int drawnWidth = 0;
};

// What the viewer draws in and shows, lent by the browser for one call.
struct ViewPane {
    WINDOW *win;      // the frame: every row but its border is the viewer's
    int height;       // its rows
    int width;        // its columns
    const char *path; // the file shown
};
