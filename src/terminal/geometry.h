// The screen layout shared by the browser, the editor and their tests: the
// frame (the editor's window lies over it), where the names and the viewer's
// lines sit in it, and the smallest screens each part can work in.
#pragma once

constexpr int frameTop = 5;      // screen row of the frame and of the editor's window
constexpr int frameLeft = 5;     // screen column of both
constexpr int frameRowsLess = 7; // the frame has the screen's rows less these
constexpr int frameColsLess = 9; // and the screen's columns less these
constexpr int nameColumn = 5;    // frame column of every listed name
constexpr int viewerColumn = 1;  // frame column of every line the viewer shows

// Rows of the frame on a screen of screenRows rows.
constexpr int frameRows(int screenRows) {
    return screenRows - frameRowsLess;
}
// Columns of the frame on a screen of screenCols columns.
constexpr int frameCols(int screenCols) {
    return screenCols - frameColsLess;
}

constexpr int minBrowserRows = 13; // below this the question leaves the frame
constexpr int minBrowserCols = 40; // below this the save prompt cannot be shown
constexpr int minEditorRows = 10;  // below these the editor leaves no text area
constexpr int minEditorCols = 12;
