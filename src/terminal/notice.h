// The notice row: the screen's last row, where one short notice tells what
// an action did or why it was refused, until the next key.
#pragma once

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
