// The editor's text as display lines, runs of at most editWidth - 2 bytes
// with a newline ending one early: where they start, where a byte is drawn,
// and the probe bytes of the status rows.
#pragma once

#include <cstdint>

// Bytes in the text buffer; the text holds one fewer, then its terminator.
constexpr int textCapacity = 1048576;

// The byte at offset i of a text buffer, NUL outside it. Every byte after
// the terminator is NUL, so this is the text's byte or NUL for any offset.
char byteAt(const char *text, int64_t i);
// Offset of the first byte of display line topLine, or 0 when the text has
// no such line (editWidth of at least 3, as every editor window has).
int displayLineStart(const char *text, int topLine, int editWidth);
// The probe byte: column bytes past the (line - 1)-th newline after the
// start of line topLine; NUL when that lies outside the text.
char findCharInArray(const char *text, int line, int column, int topLine);
// The top of the editor's window, from one scan of the text: where display
// line topLine starts (as displayLineStart) and the status row's probe byte
// (as findCharInArray with line 2 and column 1).
struct WindowTop {
    int start = 0;
    char probe = '\0';
};
WindowTop findWindowTop(const char *text, int size, int topLine, int editWidth);
// Number of spaces and newlines ending at pos, going back, less one.
int charToNewLine(const char *text, int pos);
// Where the wrapping rule draws the byte at pos of the text (or the next
// byte typed there, for pos at the text's end): its display line, counted
// from 0, and its window column, for display lines of width bytes.
struct TextCell {
    int line = 0;
    int col = 1;
};
TextCell cellOfPos(const char *text, int pos, int width);
