// The notice row: one notice at a time on the screen's last row, in the
// theme's plain or error colours, cut to the row less its last cell (curses
// cannot write the bottom-right cell without scrolling). The notice shown is
// this unit's own state; every loop clears it on its next key.

#include "terminal/notice.h"

#include <curses.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "terminal/display.h"

namespace {

constexpr int noticeCapacity = 8192; // bytes of a notice with its terminator

// Two pairs per theme, plain and error, indexed by theme. The error pairs
// are white on red, which the linux console shows as they are.
constexpr short pairNoticePlain[3] = {13, 15, 17};
constexpr short pairNoticeError[3] = {14, 16, 18};

char noticeText[noticeCapacity] = {}; // the notice shown; empty for none
NoticeKind noticeKind = NoticeKind::plain;
int noticeTheme = 1; // the theme whose pairs it is drawn in

int lastRow() {
    return getmaxy(stdscr) - 1;
}

// Draws the row as the notice state says, keeping stdscr's cursor where it
// was, so that the cursor the next update leaves is the one it leaves today.
void drawNoticeRow() {
    if (stdscr == nullptr)
        return;
    int row = 0;
    int col = 0;
    getyx(stdscr, row, col);
    if (wmove(stdscr, lastRow(), 0) != ERR) {
        wclrtoeol(stdscr);
        if (noticeText[0] != '\0') {
            const short pair = noticeKind == NoticeKind::error ? pairNoticeError[noticeTheme]
                                                               : pairNoticePlain[noticeTheme];
            wattr_on(stdscr, COLOR_PAIR(pair), nullptr);
            drawFitted(stdscr, noticeText, std::strlen(noticeText), getmaxx(stdscr) - 1);
            wattr_off(stdscr, COLOR_PAIR(pair), nullptr);
        }
    }
    wmove(stdscr, row, col);
}

} // namespace

void defineNoticeColours() {
    init_pair(pairNoticePlain[0], COLOR_BLACK, COLOR_WHITE);
    init_pair(pairNoticeError[0], COLOR_WHITE, COLOR_RED);
    init_pair(pairNoticePlain[1], COLOR_BLACK, COLOR_CYAN);
    init_pair(pairNoticeError[1], COLOR_WHITE, COLOR_RED);
    init_pair(pairNoticePlain[2], COLOR_BLACK, COLOR_YELLOW);
    init_pair(pairNoticeError[2], COLOR_WHITE, COLOR_RED);
}

void setNoticeTheme(int themeIndex) {
    noticeTheme = themeIndex >= 0 && themeIndex <= 2 ? themeIndex : 1;
    if (isNoticeShown())
        drawNoticeRow();
}

void showNotice(NoticeKind kind, const char *text) {
    const size_t len = strnlen(text, noticeCapacity - 1);
    std::memcpy(noticeText, text, len);
    noticeText[len] = '\0';
    noticeKind = kind;
    drawNoticeRow();
}

void showNoticef(NoticeKind kind, const char *format, ...) {
    char text[noticeCapacity];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (n < 0)
        return;
    showNotice(kind, text);
}

void clearNotice() {
    if (!isNoticeShown())
        return;
    noticeText[0] = '\0';
    drawNoticeRow();
}

void drawNotice() {
    if (isNoticeShown())
        drawNoticeRow();
}

bool isNoticeShown() {
    return noticeText[0] != '\0';
}

const char *noticeName(const char *path) {
    const char *slash = std::strrchr(path, '/');
    return slash != nullptr && slash[1] != '\0' ? slash + 1 : path;
}
