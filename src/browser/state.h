// The browser's state: one plain struct that its run owns, the viewer's
// state among it.
#pragma once

#include <curses.h>

#include <string>
#include <vector>

#include "files/copyfile.h"
#include "files/dirlisting.h"
#include "files/entryid.h"
#include "files/paths.h"
#include "files/trash.h"
#include "terminal/screen.h"
#include "viewer/viewer.h"

// The browser's whole state, owned by its run.
struct Browser {
    char currentPath[pathCapacity] = {}; // directory shown (ends in "/") or file handled
    char entryPath[pathCapacity] = {};   // scratch: currentPath and one name, for its colour
    NameArray fileList;                  // the page of names
    DirListing listing;                  // the names read of the directory shown, as shown
    std::vector<EntryId> pageIds;        // what each name of the page named when it was read
    std::vector<EntryFacts> pageFacts;   // sizes and times of the page's names, while shown
    ListOrder order{};                   // the order chosen for the run; directory order at start
    bool showHidden = true;              // names that begin with "." are listed
    bool showDetails = false;            // the size and time columns are shown
    std::string listingLabel;            // the path line's note of what differs from the default
    int fileCount = 0;                   // entries of the directory, "." and ".." not counted
    int selectedRow = 0;                 // page index of the highlighted entry
    int listOffset = 0;                  // entries skipped before the page; raw in directory order
    int scrollSteps = 0;                 // scroll steps taken; equals listOffset
    WINDOW *frameWin = nullptr;          // the main window; every key is read from it
    int frameHeight = -1;                // rows of frameWin
    int frameWidth = -1;                 // columns of frameWin
    int screenHeight = -1;               // rows of the screen as last laid out
    int screenWidth = -1;                // columns of the screen as last laid out
    int themeIndex = themeStart;         // colour theme on screen, 0 to 2
    Viewer viewer;                       // the viewer's place in the file shown
    char openChoice = '$';               // answer to the edit/view question
    bool editorReturned = false;         // an editor run from the question has ended
    bool passOnFile = false;             // the pass drew a file: its key is the viewer's
    bool copyPending = false;            // a copy waits in the copy temp file
    std::string copyName;                // entry name of the copied file
    bool copyUsedUp = false;             // the latest copy was pasted, none made since
    CopyRecord copyFile;                 // the latest complete copy's file, held open
    int lastKey = 0;                     // the key of the latest pass that read one
    bool inputGone = false;              // the terminal has gone: end as after "q"
    bool windowLost = false;             // a window could not be created: end with status 1
    bool pathLineShown = false; // a pass has shown the path line; not yet at a start on a file
    TrashedEntry lastTrashed;   // the latest move to the trash, for "u" to undo
    std::string lastTrashedDir; // currentPath when it was made: "u" puts it back only there
};

// The names one page of the listing holds: the frame's rows and a few more.
inline int pageLimit(const Browser &b) {
    return b.frameHeight + 5;
}

// True when the page holds a name at that index.
inline bool isSlotFilled(const Browser &b, int slot) {
    return slot >= 0 && static_cast<size_t>(slot) < b.fileList.size() &&
           !b.fileList[static_cast<size_t>(slot)].empty();
}

// True when currentPath names a file: the viewer's mode.
inline bool isFileMode(const Browser &b) {
    return isFile(b.currentPath);
}

// The frame and the file the viewer is lent for a call.
inline ViewPane viewPane(const Browser &b) {
    return ViewPane{b.frameWin, b.frameHeight, b.frameWidth, b.currentPath};
}
