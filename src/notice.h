// The notice row: the screen's last row, where one short notice tells what
// an action did or why it was refused, until the next key.
#pragma once

#include <curses.h>

#include <ctime>

enum class NoticeKind {
    plain, // what was done
    error, // what was refused or failed, and why
};

// Defines the notice's colour pairs for every theme; called once at start-up,
// after the program's own pairs.
void defineNoticeColours();
// The theme on screen, 0 to 2, whose pairs the notice is drawn in.
void setNoticeTheme(int themeIndex);
// Shows text as the notice (replacing any other) and stages it on stdscr.
void showNotice(NoticeKind kind, const char *text);
// showNotice with a printf format; a text too long is cut.
[[gnu::format(printf, 2, 3)]] void showNoticef(NoticeKind kind, const char *format, ...);
// Takes the notice away, blanking its row, when one is shown.
void clearNotice();
// Draws the notice again on stdscr (after stdscr was erased or laid out at
// a new size); nothing when none is shown.
void drawNotice();
// True while a notice is shown.
bool isNoticeShown();
// The last part of a path, as notices name a file: what follows its last
// "/", or the whole path where nothing does.
const char *noticeName(const char *path);

// ---- Progress of a long copy ----

// A long copy shown on the notice row: what is copied, since when, and the
// keys typed meanwhile, which are given back when it ends.
struct CopyProgress {
    const char *verb = "copying"; // the notice's first word
    const char *name = "";        // the file copied
    WINDOW *win = nullptr;        // the window keys are read from
    timespec started{};           // when the copy began
    timespec lastShown{};         // when the notice was last drawn
    bool shown = false;           // the notice has been drawn
    bool cancelled = false;       // Esc stopped the copy
    int held[64] = {};            // keys typed meanwhile, in order
    int heldCount = 0;
};

// Starts watching a copy of name, keys read from win.
void startProgress(CopyProgress &p, const char *verb, const char *name, WINDOW *win);
// Told between a copy's blocks (the state is a CopyProgress): after half a
// second shows "VERB NAME  42%  1.2 GB/s" at most ten times a second, and
// answers false once Esc was pressed.
bool onCopyBlock(void *progress, long long done, long long total);
// After the copy: takes the progress notice away and gives the keys typed
// meanwhile back to the window's input, to be read in their order.
void endProgress(CopyProgress &p);
