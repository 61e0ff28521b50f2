// How names and file text reach the screen: every byte measured in cells,
// and the escapes and placeholders for bytes that must not reach the
// terminal as they are (so nothing in a name or a file can move the cursor,
// send a control sequence or hide itself).
#pragma once

#include <curses.h>

#include <cstddef>
#include <cstdio>

constexpr int glyphMarks = 4; // combining marks kept on one character (a cell holds five)

// A name or a line is shown as glyphs: a printable character (with the
// combining marks that follow it) drawn as itself, or an escape such as
// "^J", "\xE9" or "\\" drawn as its ASCII text.
struct Glyph {
    int bytes = 0;                         // bytes of the text it shows
    int cells = 0;                         // cells it takes on the screen
    int chars = 0;                         // characters in text; 0 for an escape
    wchar_t text[1 + glyphMarks + 1] = {}; // the character, its marks, a terminator
    char escape[5] = {};                   // the escape's text; empty for a character
};

// Escapes are underlined, so "^J" for a newline is told apart from a
// name that holds "^J".
constexpr attr_t escapeAttr = A_UNDERLINE;

// The cut marker ending a name that does not fit, and its attribute, so it
// is told apart from a name that ends in "~".
constexpr char cutMarker = '~';
constexpr attr_t cutMarkerAttr = A_BOLD;

// True when the locale's character set is UTF-8; otherwise every byte from
// 128 up is shown as its escape.
bool isUtf8Locale();

// The glyph of the name or path at p, of which n (at least 1) bytes remain.
// Characters that would show as nothing or blanks are escaped, so names
// that differ look different.
Glyph readGlyph(const char *p, size_t n, bool utf8);
// The glyph of a file's text at p: as readGlyph, except that the blank and
// ignorable characters a name escapes are drawn as themselves.
Glyph readTextGlyph(const char *p, size_t n, bool utf8);
// Bytes from p that fit in room cells as whole glyphs, leaving one cell for
// the cut marker unless all n fit; *cut tells which.
size_t fittingBytes(const char *p, size_t n, int room, bool utf8, bool *cut);
// Offset of the first glyph of the longest tail of the text that fits in room cells.
size_t fittingTail(const char *p, size_t n, int room, bool utf8);
// Bytes of the longest head of the text that fits in room cells as whole glyphs.
size_t fittingHead(const char *p, size_t n, int room, bool utf8);
// Cells the n bytes at p take as glyphs.
long textCells(const char *p, size_t n, bool utf8);
// Writes the text to a stream with its glyphs' escapes (for messages).
void writeEscaped(FILE *out, const char *text);

// Draws one glyph at the window's cursor, in the window's attributes.
void drawGlyph(WINDOW *win, const Glyph &g);
// Draws the n bytes at p as glyphs from the window's cursor on.
void drawGlyphs(WINDOW *win, const char *p, size_t n);
// Draws the text at the window's cursor in at most room cells, cut on a
// whole glyph and ended by the cut marker when it does not fit.
void drawFitted(WINDOW *win, const char *p, size_t n, int room);

// The viewer's tab stops: every this many cells from a line's first cell.
constexpr int tabStop = 8;

// Bytes of a line drawn in reverse video, from one up to another.
struct MarkRange {
    size_t from = 0;
    size_t to = 0;
};
// Reverse video for the viewer's search matches.
constexpr attr_t markAttr = A_REVERSE;

// Lays out one line of a file from (row, left) of the window, width cells a
// row, wrapped onto the rows below: tabs to the next stop counted from the
// line's first cell on, a glyph that does not fit at a row's end starting
// the next row. Draws nothing below lastRow, nor anything at all for a null
// window. Returns the rows the whole line takes, at least 1; when drawing,
// a line that runs past lastRow stops there, with a count that reaches past it.
int drawWrapped(WINDOW *win, int row, int lastRow, int left, int width, const char *p, size_t n);
// drawWrapped with the bytes of marks (in order, apart) in markAttr, an
// escape's cells with the byte it shows.
// The line is drawn from the byte at p, which lies at cell startCell of
// the line (0 for its first byte): row is the row that cell lies on.
int drawWrappedMarked(WINDOW *win, int row, int lastRow, int left, int width, const char *p,
                      size_t n, const MarkRange *marks, size_t markCount, long startCell = 0);
// The bytes from p (n left in the line, at cell `cell` of it) that the
// row holding that cell shows from there; *nextCell gets the cell of the
// byte after them, which starts the next row. n when the line ends first.
size_t rowBytes(const char *p, size_t n, long cell, int width, long *nextCell);

// Where every byte takes one cell (the editor, the prompt), what the cell
// of each byte shows.
enum class CellKind : unsigned char {
    text,        // a character drawn as itself: ASCII, or the first byte of a sequence
    covered,     // the second cell of a wide character drawn in the cell before
    filler,      // another byte of a character's sequence: blank, with fillerAttr
    placeholder, // a byte not drawn as text: its glyph ch, with placeholderAttr
};
struct ByteCell {
    wchar_t ch = L' ';              // the character, or the placeholder's glyph
    CellKind kind = CellKind::text; // how the cell is drawn
};

constexpr attr_t fillerAttr = A_BOLD;         // looks blank, never reads back as a plain blank
constexpr attr_t placeholderAttr = A_REVERSE; // marks a byte not shown as itself
constexpr wchar_t tabGlyph = L'>';            // a tab's placeholder
constexpr wchar_t brokenGlyph = L'?';         // a byte that forms no character in its line
constexpr wchar_t hiddenGlyph = L'.';         // a byte of a character not drawn as itself

// Fills out[0..n) with the cells of the n bytes at p, one cell per byte; a
// sequence that runs past n is not a character here. No byte is a newline.
// For a name (asName) the characters a name escapes are not drawn either.
void readByteCells(const char *p, int n, bool utf8, ByteCell *out, bool asName = false);
// Draws the n bytes at p one cell per byte from (row, col) and leaves the
// window's cursor just after them.
void drawByteCells(WINDOW *win, int row, int col, const char *p, int n, bool asName = false);
