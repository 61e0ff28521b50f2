// Measuring and escaping of names and text for the screen, and the thin
// curses drawing of the result. The measuring needs no terminal (only the
// locale's character widths), so it is tested without one.

#include "terminal/display.h"

#include <langinfo.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <vector>

namespace {

constexpr char hexDigits[] = "0123456789ABCDEF";

bool isControlByte(unsigned char b) {
    return b < 0x20 || b == 0x7F;
}

// Length of the valid UTF-8 sequence at p (of n bytes) and its code point
// in *cp; 0 when the bytes there are not one (overlong forms, surrogates
// and values past U+10FFFF are not).
int decodeUtf8(const unsigned char *p, size_t n, char32_t *cp) {
    const unsigned char b = p[0];
    int len = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
        len = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
        len = 3;
        low = b == 0xE0 ? 0xA0 : 0x80;
        high = b == 0xED ? 0x9F : 0xBF;
    } else if (b >= 0xF0 && b <= 0xF4) {
        len = 4;
        low = b == 0xF0 ? 0x90 : 0x80;
        high = b == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (n < static_cast<size_t>(len) || p[1] < low || p[1] > high)
        return 0;
    char32_t value = b & (0x7F >> len);
    for (int i = 1; i < len; ++i) {
        if ((p[i] & 0xC0) != 0x80)
            return 0;
        value = (value << 6) | (p[i] & 0x3F);
    }
    *cp = value;
    return len;
}

// Characters that draw nothing yet change how what follows is shown: C1
// controls, and the format characters that join, split or turn text.
bool isHiddenChar(char32_t cp) {
    return (cp >= 0x80 && cp <= 0x9F) || (cp >= 0x200B && cp <= 0x200F) ||
           (cp >= 0x202A && cp <= 0x202E) || (cp >= 0x2060 && cp <= 0x206F) || cp == 0xFEFF ||
           cp == 0x061C || cp == 0x180E || cp == 0x2028 || cp == 0x2029 ||
           (cp >= 0xFFF9 && cp <= 0xFFFB) || cp == 0xE0001 || (cp >= 0xE0020 && cp <= 0xE007F);
}

// Characters that show nothing or only blank cells, so that names which
// differ by them would look alike; the file's text keeps them as they are.
// The variation selectors are apart: they count here except directly after
// a pictographic character, whose presentation they choose.
bool isBlankInName(char32_t cp) {
    return cp == 0x034F || cp == 0x115F || cp == 0x1160 || cp == 0x17B4 || cp == 0x17B5 ||
           (cp >= 0x180B && cp <= 0x180D) || cp == 0x180F || cp == 0x3164 || cp == 0xFFA0 ||
           (cp >= 0x1BCA0 && cp <= 0x1BCA3) || (cp >= 0x1D173 && cp <= 0x1D17A) ||
           (cp >= 0xE0000 && cp <= 0xE0FFF);
}

bool isVariationSelector(char32_t cp) {
    return (cp >= 0xFE00 && cp <= 0xFE0F) || (cp >= 0xE0100 && cp <= 0xE01EF);
}

// The pictographic characters (emoji and their kin), as ranges of code points.
struct CodeRange {
    char32_t first;
    char32_t last;
};
constexpr CodeRange pictographic[] = {
    {0x00A9, 0x00A9},   {0x00AE, 0x00AE},   {0x203C, 0x203C},   {0x2049, 0x2049},
    {0x2122, 0x2122},   {0x2139, 0x2139},   {0x2194, 0x2199},   {0x21A9, 0x21AA},
    {0x231A, 0x231B},   {0x2328, 0x2328},   {0x2388, 0x2388},   {0x23CF, 0x23CF},
    {0x23E9, 0x23F3},   {0x23F8, 0x23FA},   {0x24C2, 0x24C2},   {0x25AA, 0x25AB},
    {0x25B6, 0x25B6},   {0x25C0, 0x25C0},   {0x25FB, 0x25FE},   {0x2600, 0x2605},
    {0x2607, 0x2612},   {0x2614, 0x2685},   {0x2690, 0x2705},   {0x2708, 0x2712},
    {0x2714, 0x2714},   {0x2716, 0x2716},   {0x271D, 0x271D},   {0x2721, 0x2721},
    {0x2728, 0x2728},   {0x2733, 0x2734},   {0x2744, 0x2744},   {0x2747, 0x2747},
    {0x274C, 0x274C},   {0x274E, 0x274E},   {0x2753, 0x2755},   {0x2757, 0x2757},
    {0x2763, 0x2767},   {0x2795, 0x2797},   {0x27A1, 0x27A1},   {0x27B0, 0x27B0},
    {0x27BF, 0x27BF},   {0x2934, 0x2935},   {0x2B05, 0x2B07},   {0x2B1B, 0x2B1C},
    {0x2B50, 0x2B50},   {0x2B55, 0x2B55},   {0x3030, 0x3030},   {0x303D, 0x303D},
    {0x3297, 0x3297},   {0x3299, 0x3299},   {0x1F000, 0x1F0FF}, {0x1F10D, 0x1F10F},
    {0x1F12F, 0x1F12F}, {0x1F16C, 0x1F171}, {0x1F17E, 0x1F17F}, {0x1F18E, 0x1F18E},
    {0x1F191, 0x1F19A}, {0x1F1AD, 0x1F1E5}, {0x1F201, 0x1F20F}, {0x1F21A, 0x1F21A},
    {0x1F22F, 0x1F22F}, {0x1F232, 0x1F23A}, {0x1F23C, 0x1F23F}, {0x1F249, 0x1F3FA},
    {0x1F400, 0x1F53D}, {0x1F546, 0x1F64F}, {0x1F680, 0x1F6FF}, {0x1F774, 0x1F77F},
    {0x1F7D5, 0x1F7FF}, {0x1F80C, 0x1F80F}, {0x1F848, 0x1F84F}, {0x1F85A, 0x1F85F},
    {0x1F888, 0x1F88F}, {0x1F8AE, 0x1F8FF}, {0x1F90C, 0x1F93A}, {0x1F93C, 0x1F945},
    {0x1F947, 0x1FAFF}, {0x1FC00, 0x1FFFD},
};

bool isPictographic(char32_t cp) {
    for (const CodeRange &r : pictographic) {
        if (cp < r.first)
            return false;
        if (cp <= r.last)
            return true;
    }
    return false;
}

// Cells of a decoded character: 1 or 2 when it is drawn as itself, 0 for a
// mark that combines with the character before it, -1 when it is not drawn.
int charWidth(char32_t cp) {
    if (isHiddenChar(cp))
        return -1;
    return wcwidth(static_cast<wchar_t>(cp));
}

Glyph escapeGlyph(unsigned char b) {
    Glyph g;
    g.bytes = 1;
    if (b == '\\') {
        std::memcpy(g.escape, "\\\\", 3);
    } else if (isControlByte(b)) {
        g.escape[0] = '^';
        g.escape[1] = static_cast<char>(b ^ 0x40);
    } else {
        g.escape[0] = '\\';
        g.escape[1] = 'x';
        g.escape[2] = hexDigits[b >> 4];
        g.escape[3] = hexDigits[b & 0xF];
    }
    g.cells = static_cast<int>(std::strlen(g.escape));
    return g;
}

// True when the mark joins the glyph in a name: a variation selector only
// directly after a pictographic character, no blank character at all.
bool isNameMark(const Glyph &g, char32_t cp) {
    if (isVariationSelector(cp))
        return g.chars == 1 && isPictographic(static_cast<char32_t>(g.text[0]));
    return !isBlankInName(cp);
}

// Adds the combining marks that follow a base character to its glyph.
void addMarks(Glyph &g, const unsigned char *p, size_t n, bool inName) {
    while (g.chars < 1 + glyphMarks && static_cast<size_t>(g.bytes) < n) {
        char32_t cp = 0;
        const int len = decodeUtf8(p + g.bytes, n - static_cast<size_t>(g.bytes), &cp);
        if (len == 0 || charWidth(cp) != 0 || (inName && !isNameMark(g, cp)))
            return;
        g.text[g.chars++] = static_cast<wchar_t>(cp);
        g.bytes += len;
    }
}

// Cells of the text's glyphs, kept so a tail can be measured from the end.
struct Measured {
    std::vector<int> bytes; // bytes of each glyph
    std::vector<int> cells; // cells of each glyph
};

// The glyph at p in a name or a path (inName) or in a file's text.
Glyph readGlyphIn(const char *text, size_t n, bool utf8, bool inName) {
    const auto *p = reinterpret_cast<const unsigned char *>(text);
    const unsigned char b = p[0];
    if (b == '\\' || isControlByte(b) || (b >= 0x80 && !utf8))
        return escapeGlyph(b);
    Glyph g;
    if (b < 0x80) {
        g.text[0] = static_cast<wchar_t>(b);
        g.bytes = 1;
        g.cells = 1;
    } else {
        char32_t cp = 0;
        const int len = decodeUtf8(p, n, &cp);
        const int width = len > 0 ? charWidth(cp) : -1;
        // A mark with no character before it to combine with shows as bytes.
        if (width <= 0 || (inName && (isBlankInName(cp) || isVariationSelector(cp))))
            return escapeGlyph(b);
        g.text[0] = static_cast<wchar_t>(cp);
        g.bytes = len;
        g.cells = width;
    }
    g.chars = 1;
    if (utf8)
        addMarks(g, p, n, inName);
    return g;
}

Measured measure(const char *p, size_t n, bool utf8) {
    Measured m;
    for (size_t at = 0; at < n;) {
        const Glyph g = readGlyph(p + at, n - at, utf8);
        m.bytes.push_back(g.bytes);
        m.cells.push_back(g.cells);
        at += static_cast<size_t>(g.bytes);
    }
    return m;
}

// Length of the run of printable ASCII from p (at most n bytes), which each
// show as themselves in one cell.
size_t plainRun(const char *p, size_t n) {
    size_t run = 0;
    while (run < n && p[run] >= ' ' && p[run] <= '~' && p[run] != '\\')
        ++run;
    return run;
}

// Printable ASCII straight into the window's cells, which curses gives the
// window's attributes over its background's as waddch would, without
// waddch's decoding of each byte. The cursor ends where waddnstr leaves it;
// a run that reaches the window's last column goes through waddnstr, which
// wraps there.
void addPlainRun(WINDOW *win, const char *p, int n, attr_t attr = A_NORMAL) {
    if (n <= 0)
        return;
    int row = 0;
    int col = 0;
    getyx(win, row, col);
    if (col + n >= getmaxx(win)) {
        wattr_on(win, attr, nullptr);
        waddnstr(win, p, n);
        wattr_off(win, attr, nullptr);
        return;
    }
    constexpr int chunk = 128;
    cchar_t cells[chunk];
    // One cell made by setcchar, the rest copies of it with their own
    // character: the run's bytes are all printable ASCII, one cell each,
    // which setcchar would only check again for every one.
    cchar_t plain{};
    const wchar_t first[2] = {static_cast<wchar_t>(p[0]), L'\0'};
    setcchar(&plain, first, attr, 0, nullptr);
    for (int done = 0; done < n;) {
        const int count = std::min(n - done, chunk);
        for (int i = 0; i < count; ++i) {
            cells[i] = plain;
            cells[i].chars[0] = static_cast<wchar_t>(p[done + i]);
        }
        wmove(win, row, col + done);
        wadd_wchnstr(win, cells, count);
        done += count;
    }
    wmove(win, row, col + n);
}

} // namespace

bool isUtf8Locale() {
    const char *codeset = nl_langinfo(CODESET);
    return codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0;
}

Glyph readGlyph(const char *text, size_t n, bool utf8) {
    return readGlyphIn(text, n, utf8, true);
}

Glyph readTextGlyph(const char *text, size_t n, bool utf8) {
    return readGlyphIn(text, n, utf8, false);
}

size_t fittingBytes(const char *p, size_t n, int room, bool utf8, bool *cut) {
    *cut = false;
    size_t at = 0;
    size_t markAt = 0; // bytes that fit with the marker after them
    int cells = 0;
    while (at < n) {
        const Glyph g = readGlyph(p + at, n - at, utf8);
        if (cells + g.cells > room) {
            *cut = true;
            return markAt;
        }
        cells += g.cells;
        at += static_cast<size_t>(g.bytes);
        if (cells <= room - 1)
            markAt = at;
    }
    return n;
}

size_t fittingTail(const char *p, size_t n, int room, bool utf8) {
    const Measured m = measure(p, n, utf8);
    size_t start = n;
    int cells = 0;
    for (size_t i = m.cells.size(); i-- > 0;) {
        if (cells + m.cells[i] > room)
            break;
        cells += m.cells[i];
        start -= static_cast<size_t>(m.bytes[i]);
    }
    return start;
}

void writeEscaped(FILE *out, const char *text) {
    const bool utf8 = isUtf8Locale();
    const size_t n = std::strlen(text);
    for (size_t at = 0; at < n;) {
        const Glyph g = readGlyph(text + at, n - at, utf8);
        if (g.chars == 0)
            std::fputs(g.escape, out);
        else
            std::fwrite(text + at, 1, static_cast<size_t>(g.bytes), out);
        at += static_cast<size_t>(g.bytes);
    }
}

void drawGlyph(WINDOW *win, const Glyph &g) {
    if (g.chars == 0) {
        wattr_on(win, escapeAttr, nullptr);
        waddnstr(win, g.escape, -1);
        wattr_off(win, escapeAttr, nullptr);
        return;
    }
    if (g.chars == 1 && g.text[0] < 0x80) {
        waddch(win, static_cast<chtype>(g.text[0]));
        return;
    }
    cchar_t cell;
    if (setcchar(&cell, g.text, A_NORMAL, 0, nullptr) != ERR)
        wadd_wch(win, &cell);
}

void drawGlyphs(WINDOW *win, const char *p, size_t n) {
    const bool utf8 = isUtf8Locale();
    for (size_t at = 0; at < n;) {
        const Glyph g = readGlyph(p + at, n - at, utf8);
        drawGlyph(win, g);
        at += static_cast<size_t>(g.bytes);
    }
}

void drawFitted(WINDOW *win, const char *p, size_t n, int room) {
    bool cut = false;
    const size_t shown = fittingBytes(p, n, room, isUtf8Locale(), &cut);
    drawGlyphs(win, p, shown);
    if (cut && room > 0) {
        wattr_on(win, cutMarkerAttr, nullptr);
        waddch(win, static_cast<chtype>(cutMarker));
        wattr_off(win, cutMarkerAttr, nullptr);
    }
}

namespace {

// The plain run of a file's line at p, of the n bytes left, at most limit:
// a letter that a combining mark may follow stays back, to go as a glyph
// with its marks.
size_t lineRun(const char *p, size_t n, size_t limit) {
    size_t run = plainRun(p, std::min(n, limit));
    if (run > 0 && run < n && static_cast<unsigned char>(p[run]) >= 0x80)
        --run;
    return run;
}

// Where the marks stand at byte at: whether it is marked, and the bytes
// from it on that stay as it is. *next is the first mark not wholly before at.
size_t markSpan(const MarkRange *marks, size_t count, size_t *next, size_t at, size_t n,
                bool *marked) {
    while (*next < count && marks[*next].to <= at)
        ++*next;
    *marked = *next < count && marks[*next].from <= at;
    if (*marked)
        return marks[*next].to - at;
    return (*next < count ? std::min(marks[*next].from, n) : n) - at;
}

} // namespace

size_t rowBytes(const char *p, size_t n, long cell, int width, long *nextCell) {
    const bool utf8 = isUtf8Locale();
    width = std::max(width, 1);
    const long boundary = (cell / width + 1) * width;
    size_t at = 0;
    while (at < n && cell < boundary) {
        // Plain text a run at a time, as it is drawn.
        const size_t run = lineRun(p + at, n - at, static_cast<size_t>(boundary - cell));
        if (run > 0) {
            at += run;
            cell += static_cast<long>(run);
            continue;
        }
        if (p[at] == '\t') {
            cell = (cell / tabStop + 1) * tabStop;
            ++at;
            continue;
        }
        const Glyph g = readTextGlyph(p + at, n - at, utf8);
        if (cell % width != 0 && cell % width + g.cells > width)
            break; // it starts the next row
        cell += g.cells;
        at += static_cast<size_t>(g.bytes);
    }
    *nextCell = std::max(cell, boundary);
    return at;
}

int drawWrapped(WINDOW *win, int row, int lastRow, int left, int width, const char *p, size_t n) {
    return drawWrappedMarked(win, row, lastRow, left, width, p, n, nullptr, 0, 0);
}

int drawWrappedMarked(WINDOW *win, int row, int lastRow, int left, int width, const char *p,
                      size_t n, const MarkRange *marks, size_t markCount, long startCell) {
    size_t nextMark = 0;
    const bool utf8 = isUtf8Locale();
    width = std::max(width, 1);
    // Rows of the line above the one startCell lies on are not drawn: the
    // text starts on row, and tab stops still count from the line's first cell.
    const long skipped = startCell / width;
    row -= static_cast<int>(skipped);
    long cell = startCell; // cells from the line's first, across its rows
    long end = startCell;  // just after the last glyph placed
    for (size_t at = 0; at < n;) {
        if (p[at] == '\t') {
            cell = (cell / tabStop + 1) * tabStop;
            ++at;
            continue;
        }
        // Past the last row only the count goes on, and a window has no
        // use for it beyond that row.
        if (win != nullptr && row + cell / width > lastRow)
            return static_cast<int>(cell / width + 1 - skipped);
        // Plain text goes in runs to the row's end, one call for each.
        // Looked for within the row only: a long line is not scanned again for each row.
        bool marked = false;
        const size_t same = markSpan(marks, markCount, &nextMark, at, n, &marked);
        const size_t run =
            lineRun(p + at, n - at, std::min(static_cast<size_t>(width - cell % width), same));
        if (run > 0) {
            if (win != nullptr && wmove(win, row + static_cast<int>(cell / width),
                                        left + static_cast<int>(cell % width)) != ERR)
                addPlainRun(win, p + at, static_cast<int>(run), marked ? markAttr : A_NORMAL);
            at += run;
            cell += static_cast<long>(run);
            end = cell;
            continue;
        }
        const Glyph g = readTextGlyph(p + at, n - at, utf8);
        at += static_cast<size_t>(g.bytes);
        if (cell % width + g.cells > width)
            cell = (cell / width + 1) * width;
        if (win != nullptr && row + cell / width > lastRow)
            return static_cast<int>(cell / width + 1 - skipped);
        if (win != nullptr && wmove(win, row + static_cast<int>(cell / width),
                                    left + static_cast<int>(cell % width)) != ERR) {
            if (marked)
                wattr_on(win, markAttr, nullptr);
            drawGlyph(win, g);
            if (marked)
                wattr_off(win, markAttr, nullptr);
        }
        cell += g.cells;
        end = cell;
    }
    return end == startCell ? 1 : static_cast<int>((end - 1) / width + 1 - skipped);
}

void readByteCells(const char *text, int n, bool utf8, ByteCell *out) {
    const auto *p = reinterpret_cast<const unsigned char *>(text);
    for (int i = 0; i < n;) {
        const unsigned char b = p[i];
        if (b == '\t' || isControlByte(b)) {
            out[i] = {b == '\t' ? tabGlyph : static_cast<wchar_t>(b ^ 0x40), CellKind::placeholder};
            ++i;
            continue;
        }
        if (b < 0x80) {
            out[i++] = {static_cast<wchar_t>(b), CellKind::text};
            continue;
        }
        char32_t cp = 0;
        const int len = utf8 ? decodeUtf8(p + i, static_cast<size_t>(n - i), &cp) : 0;
        if (len == 0) {
            out[i++] = {brokenGlyph, CellKind::placeholder};
            continue;
        }
        const int width = charWidth(cp);
        for (int k = 0; k < len; ++k) {
            if (width <= 0 || width > len)
                out[i + k] = {hiddenGlyph, CellKind::placeholder};
            else if (k == 0)
                out[i + k] = {static_cast<wchar_t>(cp), CellKind::text};
            else
                out[i + k] = {L' ', k < width ? CellKind::covered : CellKind::filler};
        }
        i += len;
    }
}

void drawByteCells(WINDOW *win, int row, int col, const char *p, int n) {
    static std::vector<ByteCell> cells;
    static std::vector<chtype> run;
    if (cells.size() < static_cast<size_t>(n)) {
        cells.resize(static_cast<size_t>(n));
        run.resize(static_cast<size_t>(n));
    }
    // Printable ASCII, the common row, goes to the window as one run.
    int plain = 0;
    while (plain < n && p[plain] >= ' ' && p[plain] <= '~')
        ++plain;
    if (plain == n) {
        for (int i = 0; i < n; ++i)
            run[static_cast<size_t>(i)] = static_cast<unsigned char>(p[i]);
        if (n > 0 && wmove(win, row, col) != ERR)
            waddchnstr(win, run.data(), n);
        wmove(win, row, col + n);
        return;
    }
    readByteCells(p, n, isUtf8Locale(), cells.data());
    int runStart = 0; // first cell of the run of one-byte cells not yet drawn
    int runLength = 0;
    auto flush = [&] {
        if (runLength > 0 && wmove(win, row, col + runStart) != ERR)
            waddchnstr(win, run.data() + runStart, runLength);
        runLength = 0;
    };
    for (int i = 0; i < n; ++i) {
        const ByteCell &c = cells[static_cast<size_t>(i)];
        if (c.kind == CellKind::text && c.ch >= 0x80) {
            flush();
            const wchar_t wide[2] = {c.ch, L'\0'};
            cchar_t cell;
            if (setcchar(&cell, wide, A_NORMAL, 0, nullptr) != ERR &&
                wmove(win, row, col + i) != ERR)
                wadd_wch(win, &cell);
            continue;
        }
        if (c.kind == CellKind::covered) {
            flush();
            continue;
        }
        if (runLength == 0)
            runStart = i;
        chtype &cell = run[static_cast<size_t>(runStart + runLength++)];
        switch (c.kind) {
        case CellKind::filler: cell = ' ' | fillerAttr; break;
        case CellKind::placeholder: cell = static_cast<chtype>(c.ch) | placeholderAttr; break;
        default: cell = static_cast<chtype>(c.ch); break;
        }
    }
    flush();
    wmove(win, row, col + n);
}
