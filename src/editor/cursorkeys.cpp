// The editor's cursor keys and erasing keys. textPos is the cursor's place
// and always a character's first byte; every key moves it by the text, and
// the cursor's cell follows from it, so the cell shown is the byte acted on.

#include "editor/cursorkeys.h"

#include <algorithm>

#include "editor/displaylines.h"
#include "editor/state.h"
#include "editor/textcursor.h"
#include "editor/textedit.h"
#include "terminal/display.h"

namespace {

// Bytes of a display row: the text area's columns.
int rowWidth(const Editor &ed) {
    return std::max(1, ed.editWidth - 2);
}

int textRows(const Editor &ed) {
    return std::max(1, ed.editHeight - 2);
}

const char *textOf(const Editor &ed) {
    return ed.textBuffer.get();
}

// The character that pos of the row starting at rowStart falls inside: its
// first byte, or, for a character begun on the row above (cut by the
// wrap), the first byte after it, so the cursor stays on this row.
int charOnRow(const Editor &ed, int rowStart, int pos) {
    const bool utf8 = isUtf8Locale();
    const int start = charStartAt(textOf(ed), ed.textSize, pos, utf8);
    if (start >= rowStart)
        return start;
    return start + charBytesAt(textOf(ed), ed.textSize, start, utf8);
}

// The kept column of a run of Up and Down, taken at its first key.
int goalColumn(Editor &ed) {
    if (ed.goalCol == 0)
        ed.goalCol = ed.cursorCol;
    return ed.goalCol;
}

void moveToRow(Editor &ed, int rowStart) {
    const int pos = posInRow(textOf(ed), ed.textSize, rowStart, goalColumn(ed), rowWidth(ed));
    ed.textPos = charOnRow(ed, rowStart, pos);
}

// The cursor on textPos's cell, from the window's top: a few rows of text
// looked at for a key inside the window; topLine moved by the rows the
// cell lies above or below it.
void showTextPos(Editor &ed) {
    const char *text = textOf(ed);
    const int width = rowWidth(ed);
    const int rows = textRows(ed);
    const int top = findKeptWindowTop(text, ed.textSize, ed.topLine, ed.editWidth, ed.kept).start;
    if (ed.topLine > 0 && top == 0) { // no display line starts there
        placeCursorOnTextPos(ed);
        return;
    }
    if (ed.textPos < top) {
        const int from = rowStartOf(text, ed.textPos, width);
        ed.topLine -= rowsFromRowStart(text, from, top, width).rows;
        ed.cursorRow = 1;
        ed.cursorCol = ed.textPos - from + 1;
        return;
    }
    const RowSpan span = rowsFromRowStart(text, top, ed.textPos, width);
    if (span.rows >= rows) {
        ed.topLine += span.rows - rows + 1;
        ed.cursorRow = rows;
    } else {
        ed.cursorRow = span.rows + 1;
    }
    ed.cursorCol = span.col;
    // A top on the empty line after a final newline (where the cursor then
    // is) would draw the text from its start.
    const bool onLineAfterLast =
        ed.textPos == ed.textSize && ed.textSize > 0 && text[ed.textSize - 1] == '\n';
    if (ed.topLine > 0 && ed.cursorRow == 1 && onLineAfterLast)
        placeCursorOnTextPos(ed);
}

} // namespace

void moveLeft(Editor &ed) {
    ed.textPos = charStartBefore(textOf(ed), ed.textSize, ed.textPos, isUtf8Locale());
}

void moveRight(Editor &ed) {
    ed.textPos += charBytesAt(textOf(ed), ed.textSize, ed.textPos, isUtf8Locale());
}

void moveUp(Editor &ed) {
    const int row = rowStartOf(textOf(ed), ed.textPos, rowWidth(ed));
    const int above = prevRowStart(textOf(ed), row, rowWidth(ed));
    if (above >= 0)
        moveToRow(ed, above);
}

void moveDown(Editor &ed) {
    const int row = rowStartOf(textOf(ed), ed.textPos, rowWidth(ed));
    const int below = nextRowStart(textOf(ed), ed.textSize, row, rowWidth(ed));
    if (below >= 0)
        moveToRow(ed, below);
}

void moveHome(Editor &ed) {
    const int row = rowStartOf(textOf(ed), ed.textPos, rowWidth(ed));
    ed.textPos = charOnRow(ed, row, row);
}

void moveEnd(Editor &ed) {
    ed.textPos = lineEndOf(textOf(ed), ed.textSize, ed.textPos);
}

void moveToTextStart(Editor &ed) {
    ed.textPos = 0;
}

void moveToTextEnd(Editor &ed) {
    ed.textPos = ed.textSize;
}

// On row 1 only from column 1, which then goes to the start of the next row.
void scrollDown(Editor &ed) {
    if (ed.cursorRow > 1) {
        ++ed.topLine;
        return;
    }
    if (ed.cursorCol != 1)
        return;
    const int row = rowStartOf(textOf(ed), ed.textPos, rowWidth(ed));
    const int below = nextRowStart(textOf(ed), ed.textSize, row, rowWidth(ed));
    if (below < 0)
        return;
    ++ed.topLine;
    ed.textPos = charOnRow(ed, below, below);
}

// On the last row from column 1, first a row up; then the text one row
// down, the cursor at the start of its row.
void scrollUp(Editor &ed) {
    const int width = rowWidth(ed);
    if (ed.cursorRow >= textRows(ed) && ed.cursorCol == 1 && ed.cursorRow > 1) {
        const int above =
            prevRowStart(textOf(ed), rowStartOf(textOf(ed), ed.textPos, width), width);
        if (above >= 0)
            ed.textPos = charOnRow(ed, above, above);
    }
    if (ed.topLine > 0) {
        --ed.topLine;
        const int row = rowStartOf(textOf(ed), ed.textPos, width);
        ed.textPos = charOnRow(ed, row, row);
    }
}

void eraseBefore(Editor &ed) {
    if (ed.textPos <= 0)
        return;
    const int from = charStartBefore(textOf(ed), ed.textSize, ed.textPos, isUtf8Locale());
    removeText(ed, from, ed.textPos - from);
    ed.textPos = from;
}

void eraseAt(Editor &ed) {
    const int n = charBytesAt(textOf(ed), ed.textSize, ed.textPos, isUtf8Locale());
    if (n > 0)
        removeText(ed, ed.textPos, n);
}

void keepCursorOnTextPos(Editor &ed) {
    ed.textPos = std::clamp(ed.textPos, 0, ed.textSize);
    // An edit can join bytes around the cursor into one character.
    ed.textPos = charStartAt(textOf(ed), ed.textSize, ed.textPos, isUtf8Locale());
    showTextPos(ed);
}

void placeCursorOnTextPos(Editor &ed) {
    const char *text = textOf(ed);
    const TextCell at = cellOfPos(text, ed.textPos, rowWidth(ed));
    const int rows = textRows(ed);
    if (at.line < ed.topLine)
        ed.topLine = at.line;
    else if (at.line > ed.topLine + rows - 1)
        ed.topLine = at.line - rows + 1;
    // The empty line after a final newline starts no display line that
    // the drawing can begin at: show it one row down instead.
    while (ed.topLine > 0 && displayLineStart(text, ed.topLine, ed.editWidth) == 0 &&
           at.line - ed.topLine + 1 < rows)
        --ed.topLine;
    ed.cursorRow = at.line - ed.topLine + 1;
    ed.cursorCol = at.col;
}
