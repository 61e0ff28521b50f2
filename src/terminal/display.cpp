// Measuring and escaping of names and text for the screen, and the thin
// curses drawing of the result. The measuring needs no terminal (only the
// locale's character widths), so it is tested without one.

#include "terminal/display.h"

#include <langinfo.h>
#include <utf8proc.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <vector>

namespace {

constexpr char hexDigits[] = "0123456789ABCDEF";
constexpr char32_t softHyphen = 0x00AD;
constexpr char32_t brailleBlank = 0x2800; // a pattern of no dots: a blank cell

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

// The character's Unicode properties (of Unicode 15); widths are the C
// library's, which the terminals follow.
const utf8proc_property_t &propertyOf(char32_t cp) {
    return *utf8proc_get_property(static_cast<utf8proc_int32_t>(cp));
}

// Characters that draw nothing yet change how what follows is shown: C1
// controls, the line and paragraph separators, and the format characters
// that join, split or turn text. Not the format characters that stand
// before a number and are drawn with it, nor the soft hyphen, which a file's
// text may show as a hyphen (a name escapes it).
bool isHiddenChar(char32_t cp) {
    const utf8proc_property_t &p = propertyOf(cp);
    switch (p.category) {
    case UTF8PROC_CATEGORY_CC: return cp >= 0x80;
    case UTF8PROC_CATEGORY_ZL:
    case UTF8PROC_CATEGORY_ZP: return true;
    case UTF8PROC_CATEGORY_CF:
        return cp != softHyphen && p.boundclass != UTF8PROC_BOUNDCLASS_PREPEND;
    default: return false;
    }
}

// Characters that show nothing or only blank cells, so that names which
// differ by them would look alike: the default ignorables, the spaces other
// than the plain one, and the blank braille pattern. The file's text keeps
// them as they are. The variation selectors (ignorables too) are apart:
// they count here except directly after a pictographic character, whose
// presentation they choose.
bool isBlankInName(char32_t cp) {
    const utf8proc_property_t &p = propertyOf(cp);
    return p.ignorable || (p.category == UTF8PROC_CATEGORY_ZS && cp != U' ') || cp == brailleBlank;
}

bool isVariationSelector(char32_t cp) {
    return (cp >= 0xFE00 && cp <= 0xFE0F) || (cp >= 0xE0100 && cp <= 0xE01EF);
}

// Emoji and their kin, whose presentation a variation selector may choose.
bool isPictographic(char32_t cp) {
    return propertyOf(cp).boundclass == UTF8PROC_BOUNDCLASS_EXTENDED_PICTOGRAPHIC;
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

size_t fittingHead(const char *p, size_t n, int room, bool utf8) {
    size_t at = 0;
    int cells = 0;
    while (at < n) {
        const Glyph g = readGlyph(p + at, n - at, utf8);
        if (cells + g.cells > room)
            break;
        cells += g.cells;
        at += static_cast<size_t>(g.bytes);
    }
    return at;
}

long textCells(const char *p, size_t n, bool utf8) {
    long cells = 0;
    for (size_t at = 0; at < n;) {
        const Glyph g = readGlyph(p + at, n - at, utf8);
        cells += g.cells;
        at += static_cast<size_t>(g.bytes);
    }
    return cells;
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

void readByteCells(const char *text, int n, bool utf8, ByteCell *out, bool asName) {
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
        const int width = asName && isBlankInName(cp) ? -1 : charWidth(cp);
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

void drawByteCells(WINDOW *win, int row, int col, const char *p, int n, bool asName) {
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
    readByteCells(p, n, isUtf8Locale(), cells.data(), asName);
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
