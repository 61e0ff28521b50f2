// The notice row: one notice at a time on the screen's last row, in the
// theme's plain or error colours, cut to the row less its last cell (curses
// cannot write the bottom-right cell without scrolling). The notice shown is
// this unit's own state; every loop clears it on its next key.

#include "notice.h"

#include <curses.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <iterator>

#include "display.h"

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

// ---- Progress of a long copy ----

namespace {

constexpr long long showAfterNs = 500'000'000; // a copy this long shows its progress
constexpr long long showEveryNs = 100'000'000; // and redraws it at most this often

timespec now() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t;
}

long long nanosBetween(const timespec &from, const timespec &to) {
    return (static_cast<long long>(to.tv_sec) - from.tv_sec) * 1'000'000'000LL +
           (to.tv_nsec - from.tv_nsec);
}

// An amount in decimal units with one decimal: "512 B", "1.2 GB".
void formatBytes(char *out, size_t capacity, double bytes) {
    static constexpr const char *units[] = {"B", "kB", "MB", "GB", "TB"};
    int unit = 0;
    while (bytes >= 1000.0 && unit < 4) {
        bytes /= 1000.0;
        ++unit;
    }
    if (unit == 0)
        std::snprintf(out, capacity, "%.0f %s", bytes, units[unit]);
    else
        std::snprintf(out, capacity, "%.1f %s", bytes, units[unit]);
}

void drawProgress(const CopyProgress &p, long long done, long long total, const timespec &at) {
    const double seconds = static_cast<double>(nanosBetween(p.started, at)) / 1e9;
    char rate[32];
    formatBytes(rate, sizeof rate, seconds > 0 ? static_cast<double>(done) / seconds : 0.0);
    if (total > 0) {
        const long long percent = std::min(done, total) * 100 / total;
        showNoticef(NoticeKind::plain, "%s %s  %lld%%  %s/s", p.verb, p.name, percent, rate);
    } else {
        char amount[32];
        formatBytes(amount, sizeof amount, static_cast<double>(done));
        showNoticef(NoticeKind::plain, "%s %s  %s  %s/s", p.verb, p.name, amount, rate);
    }
    // stdscr first, then the window: the cursor stays where it rests.
    wnoutrefresh(stdscr);
    if (p.win != nullptr)
        wnoutrefresh(p.win);
    doupdate();
}

// Reads the keys typed so far without waiting: Esc cancels, others are held.
void takeTypedKeys(CopyProgress &p) {
    // Looked at first without reading, so a copy with no key typed never
    // sits in a read of the terminal.
    pollfd input{STDIN_FILENO, POLLIN, 0};
    if (p.win == nullptr || poll(&input, 1, 0) <= 0)
        return;
    nodelay(p.win, TRUE);
    for (int key = wgetch(p.win); key != ERR; key = wgetch(p.win)) {
        if (key == 27) {
            p.cancelled = true;
            return;
        }
        if (p.heldCount < static_cast<int>(std::size(p.held)))
            p.held[p.heldCount++] = key;
    }
}

} // namespace

void startProgress(CopyProgress &p, const char *verb, const char *name, WINDOW *win) {
    p = CopyProgress{};
    p.verb = verb;
    p.name = name;
    p.win = win;
    p.started = now();
}

bool onCopyBlock(void *progress, long long done, long long total) {
    CopyProgress &p = *static_cast<CopyProgress *>(progress);
    const timespec at = now();
    if (nanosBetween(p.started, at) < showAfterNs)
        return true;
    takeTypedKeys(p);
    if (p.cancelled)
        return false;
    if (!p.shown || nanosBetween(p.lastShown, at) >= showEveryNs) {
        drawProgress(p, done, total, at);
        p.shown = true;
        p.lastShown = at;
    }
    return true;
}

void endProgress(CopyProgress &p) {
    if (p.shown)
        clearNotice();
    // ungetch gives back the last pushed first.
    for (int i = p.heldCount - 1; i >= 0; --i)
        ungetch(p.held[i]);
    p.heldCount = 0;
}
