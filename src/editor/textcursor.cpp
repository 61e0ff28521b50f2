// Where the editor's cursor can stand: the characters of the text, whole
// valid UTF-8 sequences where the locale is UTF-8, and the display rows
// that the wrapping rule cuts the text into, each found by looking at the
// bytes around the cursor rather than from the text's start.

#include "editor/textcursor.h"

#include <algorithm>
#include <cstring>

namespace {

// Bytes a valid sequence starting with lead takes, and the range its
// second byte must lie in (no overlong forms, no surrogates, nothing past
// U+10FFFF); 1 for a byte that starts none.
struct Lead {
    int bytes = 1;
    unsigned char low = 0x80;
    unsigned char high = 0xbf;
};

Lead leadOf(unsigned char b) {
    if (b >= 0xc2 && b <= 0xdf)
        return {2, 0x80, 0xbf};
    if (b == 0xe0)
        return {3, 0xa0, 0xbf};
    if (b == 0xed)
        return {3, 0x80, 0x9f};
    if (b >= 0xe1 && b <= 0xef)
        return {3, 0x80, 0xbf};
    if (b == 0xf0)
        return {4, 0x90, 0xbf};
    if (b >= 0xf1 && b <= 0xf3)
        return {4, 0x80, 0xbf};
    if (b == 0xf4)
        return {4, 0x80, 0x8f};
    return {};
}

bool isContinuation(unsigned char b) {
    return b >= 0x80 && b <= 0xbf;
}

// Bytes of the display row at rowStart before its newline or the text's
// end, at most width.
int rowBytes(const char *text, int size, int rowStart, int width) {
    const int room = std::min(width, size - rowStart);
    if (room <= 0)
        return 0;
    const void *nl = std::memchr(text + rowStart, '\n', static_cast<size_t>(room));
    return nl != nullptr ? static_cast<int>(static_cast<const char *>(nl) - (text + rowStart))
                         : room;
}

} // namespace

int charBytesAt(const char *text, int size, int pos, bool utf8) {
    if (pos < 0 || pos >= size)
        return 0;
    const auto *p = reinterpret_cast<const unsigned char *>(text + pos);
    if (!utf8 || p[0] < 0x80)
        return 1;
    const Lead lead = leadOf(p[0]);
    if (lead.bytes == 1 || pos + lead.bytes > size || p[1] < lead.low || p[1] > lead.high)
        return 1;
    for (int k = 2; k < lead.bytes; ++k) {
        if (!isContinuation(p[k]))
            return 1;
    }
    return lead.bytes;
}

int charStartBefore(const char *text, int size, int pos, bool utf8) {
    if (pos <= 0)
        return 0;
    for (int k = 2; utf8 && k <= 4 && pos - k >= 0; ++k) {
        if (charBytesAt(text, size, pos - k, utf8) == k)
            return pos - k;
    }
    return pos - 1;
}

int charStartAt(const char *text, int size, int pos, bool utf8) {
    for (int k = 1; utf8 && k <= 3 && pos - k >= 0; ++k) {
        if (charBytesAt(text, size, pos - k, utf8) > k)
            return pos - k;
    }
    return pos;
}

int rowStartOf(const char *text, int pos, int width) {
    const void *nl = pos > 0 ? memrchr(text, '\n', static_cast<size_t>(pos)) : nullptr;
    const int lineStart =
        nl != nullptr ? static_cast<int>(static_cast<const char *>(nl) - text) + 1 : 0;
    return lineStart + (pos - lineStart) / width * width;
}

int nextRowStart(const char *text, int size, int rowStart, int width) {
    const int n = rowBytes(text, size, rowStart, width);
    if (n == width)
        return rowStart + width; // a full row: the next starts after it
    if (rowStart + n < size)
        return rowStart + n + 1; // past the newline that ends the row
    return -1;
}

int prevRowStart(const char *text, int rowStart, int width) {
    // The byte before a row's start is the last of the row above.
    return rowStart > 0 ? rowStartOf(text, rowStart - 1, width) : -1;
}

int posInRow(const char *text, int size, int rowStart, int col, int width) {
    return rowStart + std::min(col - 1, rowBytes(text, size, rowStart, width));
}

int lineEndOf(const char *text, int size, int pos) {
    if (pos >= size)
        return size;
    const void *nl = std::memchr(text + pos, '\n', static_cast<size_t>(size - pos));
    return nl != nullptr ? static_cast<int>(static_cast<const char *>(nl) - text) : size;
}

RowSpan rowsFromRowStart(const char *text, int from, int to, int width) {
    RowSpan span;
    for (;;) {
        const void *nl =
            to > from ? std::memchr(text + from, '\n', static_cast<size_t>(to - from)) : nullptr;
        if (nl == nullptr) {
            span.rows += (to - from) / width;
            span.col = (to - from) % width + 1;
            return span;
        }
        const int at = static_cast<int>(static_cast<const char *>(nl) - text);
        span.rows += (at - from) / width + 1; // the newline's row, then the next line's first
        from = at + 1;
    }
}
