// Where the editor's cursor can stand in the text: whole characters (a
// valid UTF-8 sequence in a UTF-8 locale, else one byte) and the display
// rows of the wrapping rule, found from the text around the cursor only.
#pragma once

// Bytes of the character at pos of a text of size bytes: a whole valid
// UTF-8 sequence when utf8, else 1; 0 at the text's end.
int charBytesAt(const char *text, int size, int pos, bool utf8);
// Start of the character that ends just before pos; pos itself at 0.
int charStartBefore(const char *text, int size, int pos, bool utf8);
// Start of the valid UTF-8 sequence that pos lies inside, or pos when it
// starts a character (always pos unless utf8).
int charStartAt(const char *text, int size, int pos, bool utf8);

// Start of the display row (width bytes a row) that shows the byte at pos,
// or where the next byte typed at pos is drawn.
int rowStartOf(const char *text, int pos, int width);
// Start of the display row after the one starting at rowStart; -1 when
// that row is the text's last.
int nextRowStart(const char *text, int size, int rowStart, int width);
// Start of the display row before the one starting at rowStart; -1 at 0.
int prevRowStart(const char *text, int rowStart, int width);
// The offset that column col (from 1) of the row starting at rowStart
// shows, or the row's end (its newline, or the text's end) when the row is
// shorter.
int posInRow(const char *text, int size, int rowStart, int col, int width);
// End of the line holding pos: its newline, or the text's end.
int lineEndOf(const char *text, int size, int pos);

// Display rows down from the row starting at from to the row of to (at or
// after from), and the column of to on its row.
struct RowSpan {
    int rows = 0;
    int col = 1;
};
RowSpan rowsFromRowStart(const char *text, int from, int to, int width);
