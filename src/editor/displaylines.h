// The editor's text as display lines, runs of at most editWidth - 2 bytes
// with a newline ending one early: where they start, where a byte is drawn,
// and the probe bytes of the status rows.
#pragma once

#include <climits>
#include <cstdint>

// Bytes in the text buffer; the text holds one fewer, then its terminator.
constexpr int textCapacity = 1048576;

// The byte at offset i of a text buffer, NUL outside it. Every byte after
// the terminator is NUL, so this is the text's byte or NUL for any offset.
char byteAt(const char *text, int64_t i);
// Offset of the first byte of display line topLine, or 0 when the text has
// no such line (editWidth of at least 3, as every editor window has).
int displayLineStart(const char *text, int topLine, int editWidth);
// The top of the editor's window, from one scan of the text: where display
// line topLine starts (as displayLineStart) and the status row's probe byte:
// the byte after the first newline past the first byte of the line that
// follows the topLine-th newline (the text's first line where there is no
// such newline or nothing follows it); NUL where that lies outside the text.
struct WindowTop {
    int start = 0;
    char probe = '\0';
};
WindowTop findWindowTop(const char *text, int size, int topLine, int editWidth);
// The edits made to the text since the last pass, as the buffer primitives
// record them: enough to tell which kept offsets still hold.
struct TextChanges {
    int lowest = INT_MAX;      // lowest offset changed; INT_MAX for none
    int count = 0;             // edits made
    int lastPos = 0;           // where the last edit was
    bool lastInserted = false; // it opened a gap (whose byte the caller stored), or removed one
    char lastRemoved = '\0';   // the byte it removed
};

// A newline kept between passes: the first at or after from, or none up to
// the text's end.
struct KeptNewline {
    bool known = false; // at holds; otherwise it is searched for again
    int from = 0;       // where the search began
    int at = -1;        // the newline's offset, -1 for none
};

// Where the window's top lies in the text, kept between passes while the
// text before it stays as it was (the lowest change lies after it) and the
// width is the one it was counted for.
struct TopAnchor {
    int width = 0;    // display-line width counted for; 0 when nothing is kept
    int newline = -1; // the newline before the line of the first shown display line, -1 for none
    int lines = 0;    // display lines before the byte after it
    int newlines = 0; // newlines up to and including it
    KeptNewline end;  // the newline that ends that line
};

// The probe byte's place, kept as the top's is: the newline whose count the
// probe looks for, and the next newline after the probe's start.
struct ProbeAnchor {
    bool known = false; // newline and newlines hold
    int newline = -1;   // the newlines-th newline, -1 for none (newlines 0)
    int newlines = 0;
    KeptNewline after; // the newline after it
    KeptNewline next;  // the first newline after the probe's start
};

// What the passes keep of the text's display lines from one to the next.
struct KeptPlaces {
    TextChanges changes; // edits since the last pass, recorded by the buffer primitives
    TopAnchor top;       // the window's top as the last pass found it
    ProbeAnchor probe;   // the probe byte's place as the last pass found it
};
// The answers of findWindowTop from what kept holds of the last pass,
// brought up to date with the edits since (which it then forgets): the text
// before the top is not read again, nor a long line to its end.
WindowTop findKeptWindowTop(const char *text, int size, int topLine, int editWidth,
                            KeptPlaces &kept);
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
