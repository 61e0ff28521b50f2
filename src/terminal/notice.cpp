// The notice row: one notice at a time on the screen's last row, in the
// theme's plain or error colours, fitted to the row less its last cell
// (curses cannot write the bottom-right cell without scrolling) by one rule
// for every notice. The notice shown is this unit's own state; every loop
// clears it on its next key.

#include "terminal/notice.h"

#include <curses.h>

#include <algorithm>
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
size_t noticeLength = 0;
size_t noticeNameStart = 0; // the name it holds, which a narrow row shortens
size_t noticeNameLength = 0;
NoticeKind noticeKind = NoticeKind::plain;
int noticeTheme = 1; // the theme whose pairs it is drawn in

constexpr char clauseBreak[] = "; "; // between a notice's clauses

int lastRow() {
    return getmaxy(stdscr) - 1;
}

void drawCutMarker() {
    wattr_on(stdscr, cutMarkerAttr, nullptr);
    waddch(stdscr, static_cast<chtype>(cutMarker));
    wattr_off(stdscr, cutMarkerAttr, nullptr);
}

// Draws the notice fitted to the row's width.
void drawFittedNotice() {
    const NoticeFit fit = fitNotice(noticeText, noticeLength, noticeNameStart, noticeNameLength,
                                    getmaxx(stdscr) - 1, isUtf8Locale());
    drawGlyphs(stdscr, noticeText, fit.headEnd);
    if (fit.nameCut)
        drawCutMarker();
    drawGlyphs(stdscr, noticeText + fit.tailStart, fit.end - fit.tailStart);
    if (fit.endCut)
        drawCutMarker();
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
            drawFittedNotice();
            wattr_off(stdscr, COLOR_PAIR(pair), nullptr);
        }
    }
    wmove(stdscr, row, col);
}

// The next clause break at or after from, outside the name; length when none.
size_t nextClauseBreak(const char *text, size_t length, size_t from, size_t nameStart,
                       size_t nameEnd) {
    for (size_t at = from; at + 1 < length; ++at) {
        if (at >= nameStart && at < nameEnd)
            continue;
        if (text[at] == clauseBreak[0] && text[at + 1] == clauseBreak[1])
            return at;
    }
    return length;
}

// The first clause with its name shortened in the middle to what the row
// leaves it, or cut at its end when even the marker alone leaves no room.
NoticeFit fitFirstClause(const char *text, size_t clauseEnd, size_t nameStart, size_t nameEnd,
                         int room, bool utf8) {
    NoticeFit fit;
    fit.end = clauseEnd;
    if (nameEnd > nameStart && nameEnd <= clauseEnd) {
        const long around =
            textCells(text, nameStart, utf8) + textCells(text + nameEnd, clauseEnd - nameEnd, utf8);
        const long nameRoom = room - around - 1; // less the marker's cell
        if (nameRoom >= 0) {
            const char *name = text + nameStart;
            const size_t nameLength = nameEnd - nameStart;
            const size_t head =
                fittingHead(name, nameLength, static_cast<int>((nameRoom + 1) / 2), utf8);
            const long tailRoom = nameRoom - textCells(name, head, utf8);
            fit.headEnd = nameStart + head;
            fit.tailStart =
                nameStart +
                std::max(head, fittingTail(name, nameLength, static_cast<int>(tailRoom), utf8));
            fit.nameCut = true;
            return fit;
        }
    }
    bool cut = false;
    fit.headEnd = fittingBytes(text, clauseEnd, room, utf8, &cut);
    fit.tailStart = fit.headEnd;
    fit.end = fit.headEnd;
    fit.endCut = cut;
    return fit;
}

// Where the format's first conversion is "%s", the offset of it; else -1.
long nameConversionAt(const char *format) {
    for (const char *p = format; *p != '\0'; ++p) {
        if (*p != '%')
            continue;
        if (p[1] == '%') {
            ++p;
            continue;
        }
        return p[1] == 's' ? p - format : -1;
    }
    return -1;
}

// Copies the format's first n bytes, which hold no conversion but "%%",
// into out as the text they print; returns the bytes written.
size_t copyLiteral(char *out, size_t capacity, const char *format, size_t n) {
    size_t len = 0;
    for (size_t at = 0; at < n && len + 1 < capacity; ++at) {
        out[len++] = format[at];
        if (format[at] == '%' && at + 1 < n && format[at + 1] == '%')
            ++at;
    }
    out[len] = '\0';
    return len;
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
    showNamedNotice(kind, text, 0, 0);
}

void showNamedNotice(NoticeKind kind, const char *text, size_t nameStart, size_t nameLength) {
    noticeLength = strnlen(text, noticeCapacity - 1);
    std::memcpy(noticeText, text, noticeLength);
    noticeText[noticeLength] = '\0';
    noticeNameStart = std::min(nameStart, noticeLength);
    noticeNameLength = std::min(nameLength, noticeLength - noticeNameStart);
    noticeKind = kind;
    drawNoticeRow();
}

void showNoticef(NoticeKind kind, const char *format, ...) {
    char text[noticeCapacity];
    size_t nameStart = 0;
    size_t nameLength = 0;
    size_t len = 0;
    va_list args;
    va_start(args, format);
    const long at = nameConversionAt(format);
    if (at >= 0) {
        nameStart = copyLiteral(text, sizeof text, format, static_cast<size_t>(at));
        const char *name = va_arg(args, const char *);
        nameLength = strnlen(name, sizeof text - 1 - nameStart);
        std::memcpy(text + nameStart, name, nameLength);
        len = nameStart + nameLength;
        format += at + 2;
    }
    const int n = std::vsnprintf(text + len, sizeof text - len, format, args);
    va_end(args);
    if (n < 0)
        return;
    showNamedNotice(kind, text, nameStart, nameLength);
}

NoticeFit fitNotice(const char *text, size_t length, size_t nameStart, size_t nameLength, int room,
                    bool utf8) {
    const size_t nameEnd = nameStart + nameLength;
    // Whole clauses while they fit; the first one at least, shortened if need be.
    const size_t firstEnd = nextClauseBreak(text, length, 0, nameStart, nameEnd);
    if (textCells(text, firstEnd, utf8) > room)
        return fitFirstClause(text, firstEnd, nameStart, nameEnd, room, utf8);
    size_t end = firstEnd;
    while (end < length) {
        const size_t next = nextClauseBreak(text, length, end + 1, nameStart, nameEnd);
        if (textCells(text, next, utf8) > room)
            break;
        end = next;
    }
    NoticeFit fit;
    fit.headEnd = end;
    fit.tailStart = end;
    fit.end = end;
    return fit;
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
    // A directory's trailing slashes stay with its name: "adir/".
    size_t end = std::strlen(path);
    while (end > 1 && path[end - 1] == '/')
        --end;
    while (end > 0 && path[end - 1] != '/')
        --end;
    return path[end] != '\0' ? path + end : path;
}
