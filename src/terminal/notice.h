// The notice row: the screen's last row, where one short notice tells what
// an action did or why it was refused, until the next key.
#pragma once

#include <cstddef>

enum class NoticeKind {
    plain, // what was done
    error, // what was refused or failed, and why
};

// Defines the notice's colour pairs for every theme; called once at start-up,
// after the program's own pairs.
void defineNoticeColours();
// The theme on screen, 0 to 2, whose pairs the notice is drawn in.
void setNoticeTheme(int themeIndex);
// Every notice keeps its meaning on a narrow row: its first clause (up to
// the first "; ") says what matters most and is shown whole, the name it
// holds shortened in its middle (with the cut marker) as far as that needs;
// later clauses are shown whole where they fit, or not at all.

// Shows text (which names no file) as the notice, replacing any other, and
// stages it on stdscr.
void showNotice(NoticeKind kind, const char *text);
// showNotice with a printf format. Where the format's first conversion is
// "%s", its argument is the name that a narrow row shortens.
[[gnu::format(printf, 2, 3)]] void showNoticef(NoticeKind kind, const char *format, ...);
// showNotice of a text holding a name at nameStart, nameLength bytes long.
void showNamedNotice(NoticeKind kind, const char *text, size_t nameStart, size_t nameLength);

// How a notice's text fits a row of room cells: the bytes shown from its
// start to headEnd, then the cut marker where nameCut, then the bytes from
// tailStart to end, then the cut marker where endCut (only where the first
// clause does not fit even with the name left out).
struct NoticeFit {
    size_t headEnd = 0;
    size_t tailStart = 0;
    size_t end = 0;
    bool nameCut = false;
    bool endCut = false;
};
// The fitting that every notice goes through, measured as the screen draws it.
NoticeFit fitNotice(const char *text, size_t length, size_t nameStart, size_t nameLength, int room,
                    bool utf8);

// Takes the notice away, blanking its row, when one is shown.
void clearNotice();
// Draws the notice again on stdscr (after stdscr was erased or laid out at
// a new size); nothing when none is shown.
void drawNotice();
// True while a notice is shown.
bool isNoticeShown();
// The last part of a path, as notices name a file: what follows its last
// "/" but for a directory's trailing ones ("adir/"), or the whole path
// where nothing does.
const char *noticeName(const char *path);
