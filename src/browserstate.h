// The browser's state, shared by the browser's loop and the viewer it draws
// in its frame: one plain struct that main owns for the run.
#pragma once

#include <curses.h>

#include <string>
#include <utility>
#include <vector>

#include "copyfile.h"
#include "paths.h"
#include "screen.h"
#include "viewfile.h"

// How a find in the listing or the viewer ended.
enum class FindEnd {
    found,     // the highlight or the view shows the match, or the key was no find
    notFound,  // no match (in that direction): nothing moved
    stopped,   // Esc, Ctrl-C or q stopped a long search: nothing moved
    noPattern, // nothing was looked for yet
};

// The browser's whole state, owned by main for the run.
struct Browser {
    char currentPath[pathCapacity] = {}; // directory shown (ends in "/") or file handled
    char entryPath[pathCapacity] = {};   // scratch: currentPath and one name, for its colour
    NameArray fileList;                  // the page of names
    int fileCount = 0;                   // entries of the directory, "." and ".." not counted
    int selectedRow = 0;                 // page index of the highlighted entry
    int listOffset = 0;                  // raw entries skipped before the page
    int scrollSteps = 0;                 // scroll steps taken; equals listOffset
    WINDOW *frameWin = nullptr;          // the main window; every key is read from it
    int frameHeight = -1;                // rows of frameWin
    int frameWidth = -1;                 // columns of frameWin
    int screenHeight = -1;               // rows of the screen as last laid out
    int screenWidth = -1;                // columns of the screen as last laid out
    ViewLine viewLine = 1;               // first file line shown by the viewer, from 1
    int viewWhole = 0;                   // file lines the viewer showed whole
    bool viewWrapped = false;            // a line it showed took more than one row
    bool viewBelow = false;              // text lay below its last row
    ViewPlace viewPlace;                 // where the viewer's file was last read
    int themeIndex = themeStart;         // colour theme on screen, 0 to 2
    bool fileShown = false;              // the viewer has been drawn for currentPath
    char openChoice = '$';               // answer to the edit/view question
    bool editorReturned = false;         // an editor run from the question has ended
    bool copyPending = false;            // a copy waits in the copy temp file
    std::string copyName;                // entry name of the copied file
    CopyRecord copyFile;                 // the latest complete copy's file, held open
    int lastKey = 0;                     // the key of the latest pass that read one
    bool inputGone = false;              // the terminal has gone: end as after "q"
    bool windowLost = false;             // a window could not be created: end with status 1
    bool pathLineShown = false; // a pass has shown the path line; not yet at a start on a file

    // The viewer's place inside a line taller than the frame, and the find.
    ViewLine viewRowLine = 0; // the line whose rows the next fields hold; 0 for none
    off_t viewRowAt = 0;      // first byte of the first shown row within that line
    long viewRowCell = 0;     // that byte's cell from the line's first
    int viewRowWidth = 0;     // the frame's width those rows were laid out for
    std::vector<std::pair<off_t, long>> viewRowsAbove; // rows above it, nearest last, for Up
    ViewPlace viewRowPlace;  // the file and line start those rows lie in, to check them by
    std::string findText;    // the last pattern found, shared by the listing and the viewer
    bool viewMarked = false; // the viewer draws findText's matches reversed until it is left
};

// The names one page of the listing holds: the frame's rows and a few more.
inline int pageLimit(const Browser &b) {
    return b.frameHeight + 5;
}
