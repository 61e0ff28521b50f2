// The editor's text as display lines: where display line topLine starts,
// where the wrapping rule puts a byte, and the probe bytes of the status
// rows. Plain scans of the text, tested without a terminal.

#include "editor/displaylines.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <bit>
#include <cstring>

char byteAt(const char *text, int64_t i) {
    return i >= 0 && i < textCapacity ? text[i] : '\0';
}

int displayLineStart(const char *text, int topLine, int editWidth) {
    if (topLine <= 0)
        return 0;
    const int64_t width = std::max(1, editWidth - 2);
    int64_t lines = 0; // display lines before the line that starts at from
    const char *from = text;
    while (*from != '\0') {
        const char *end = strchrnul(from, '\n');
        const int64_t run = end - from; // bytes before its newline or the end
        const int64_t wanted = (topLine - lines) * width;
        if (*end == '\0')
            return wanted < run ? static_cast<int>(from - text + wanted) : 0;
        // A line of run bytes and its newline takes run / width + 1 display lines.
        const int64_t here = run / width + 1;
        if (lines + here > topLine)
            return static_cast<int>(from - text + wanted);
        lines += here;
        from = end + 1;
    }
    return 0;
}

namespace {

constexpr int maskBytes = 64; // bytes a newline mask covers

// The newlines of the 64 bytes from text: bit i set where text[i] is one,
// and how many there are.
struct NewlineMask {
    uint64_t bits = 0;
    int count = 0;
};

NewlineMask newlineMask(const char *text) {
    NewlineMask m;
#if defined(__SSE2__)
    const __m128i newline = _mm_set1_epi8('\n');
    __m128i found = _mm_setzero_si128(); // minus the newlines seen at each byte place
    for (int i = 0; i < maskBytes; i += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(text + i));
        const __m128i is = _mm_cmpeq_epi8(bytes, newline);
        found = _mm_add_epi8(found, is);
        m.bits |= uint64_t{static_cast<uint16_t>(_mm_movemask_epi8(is))} << i;
    }
    const __m128i sums =
        _mm_sad_epu8(_mm_sub_epi8(_mm_setzero_si128(), found), _mm_setzero_si128());
    m.count = _mm_cvtsi128_si32(sums) + _mm_extract_epi16(sums, 4);
#else
    for (int i = 0; i < maskBytes; ++i)
        m.bits |= uint64_t{text[i] == '\n'} << i;
    m.count = std::popcount(m.bits);
#endif
    return m;
}

// Display lines taken by a line of run bytes and its newline: run / width
// + 1, without the division for a line that does not wrap.
int64_t linesOfRun(int64_t run, int64_t width) {
    return run < width ? 1 : run / width + 1;
}

// A walk over the text's lines to the one in which display line topLine starts.
struct LineWalk {
    int64_t width = 1;   // columns of a display line
    int64_t topLine = 0; // the display line looked for
    int64_t lines = 0;   // display lines of the lines passed
    int newlines = 0;    // newlines passed
    int last = -1;       // where the last of them is
    bool found = false;  // start holds the display line's first byte
    int start = 0;
    int end = -1; // once found: the newline that ends the line, -1 for none
};

// Passes the line that ends at the newline at end; true when display line
// topLine starts in it.
bool passLine(LineWalk &w, int end) {
    const int from = w.last + 1;
    const int64_t here = linesOfRun(end - from, w.width);
    if (w.lines + here > w.topLine) {
        w.start = static_cast<int>(from + (w.topLine - w.lines) * w.width);
        w.found = true;
        w.end = end;
        return true;
    }
    w.lines += here;
    ++w.newlines;
    w.last = end;
    return false;
}

// Passes the newlines of the 64 bytes at at, given as a mask. Where display
// lines are at least that wide, only the first line can wrap, so a chunk
// that ends before display line topLine is passed by counting its bits.
void passChunk(LineWalk &w, int at, NewlineMask m) {
    uint64_t mask = m.bits;
    if (mask == 0)
        return;
    const int count = m.count;
    const int64_t firstLines = linesOfRun(at + std::countr_zero(mask) - w.last - 1, w.width);
    if (w.width >= maskBytes && w.lines + firstLines + count - 1 <= w.topLine) {
        w.lines += firstLines + count - 1;
        w.newlines += count;
        w.last = at + maskBytes - 1 - std::countl_zero(mask);
        return;
    }
    for (; mask != 0; mask &= mask - 1) {
        if (passLine(w, at + std::countr_zero(mask)))
            return;
    }
}

// Where the n-th newline (n of 1 or more) from offset from on lies, or -1.
int nthNewline(const char *text, int size, int from, int n) {
    for (; from + maskBytes <= size; from += maskBytes) {
        const NewlineMask m = newlineMask(text + from);
        uint64_t mask = m.bits;
        const int count = m.count;
        if (count < n) {
            n -= count;
            continue;
        }
        for (; n > 1; --n)
            mask &= mask - 1;
        return from + std::countr_zero(mask);
    }
    for (; from < size; ++from) {
        if (text[from] == '\n' && --n == 0)
            return from;
    }
    return -1;
}

// The scan for the window's top: on from the line after w.last to the line
// in which display line w.topLine starts; its first byte, or 0 when the text
// has no such line. Kept out of line: inlined into the code that keeps the
// anchor, it ran twice as slow.
[[gnu::noinline]] int walkToDisplayLine(const char *text, int size, LineWalk &w) {
    int at = w.last + 1;
    for (; !w.found && at + maskBytes <= size; at += maskBytes)
        passChunk(w, at, newlineMask(text + at));
    for (; !w.found && at < size; ++at) {
        if (text[at] == '\n')
            passLine(w, at);
    }
    if (w.found)
        return w.start;
    // In the last line, which has no newline, or nowhere.
    const int from = w.last + 1;
    const int64_t wanted = (w.topLine - w.lines) * w.width;
    return wanted < size - from ? static_cast<int>(from + wanted) : 0;
}

// The probe byte, from next, the first newline after the probe's start: the
// byte just after it, NUL when there is none or it ends the text.
char probeAfter(const char *text, int size, int next) {
    return next >= 0 && next + 1 < size ? text[next + 1] : '\0';
}

// Brings a kept newline up to date with the edits since it was found. It
// holds while every edit lies after it; one edit of a byte other than a
// newline between its search's start and it moves it. Anything else sends
// it to be searched for again.
void followChanges(KeptNewline &k, const TextChanges &c, const char *text) {
    if (!k.known || c.count == 0 || (k.at >= 0 && c.lowest > k.at))
        return;
    const char byte = c.lastInserted ? text[c.lastPos] : c.lastRemoved;
    if (c.count > 1 || c.lastPos < k.from || byte == '\n') {
        k.known = false;
        return;
    }
    if (k.at >= 0)
        k.at += c.lastInserted ? 1 : -1;
}

// The first newline at or after from, or -1; searched for only when k does
// not hold it already, and kept there.
int keptNewlineFrom(KeptNewline &k, const char *text, int size, int from) {
    if (!k.known || k.from != from)
        k = KeptNewline{true, from, nthNewline(text, size, from, 1)};
    return k.at;
}

// The newline before offset at (which holds one, or is the text's end), or
// -1 when none is.
int newlineBefore(const char *text, int at) {
    const void *p = at > 0 ? memrchr(text, '\n', static_cast<size_t>(at)) : nullptr;
    return p != nullptr ? static_cast<int>(static_cast<const char *>(p) - text) : -1;
}

// Where display line topLine starts, from the kept anchor: back a line at a
// time for Page Up, the anchor's own line from its kept end, and today's
// scan on from there when the display line lies further down.
int keptTopStart(const char *text, int size, int topLine, int editWidth, KeptPlaces &kept) {
    const int64_t width = std::max(1, editWidth - 2);
    TopAnchor &a = kept.top;
    if (a.width != width || kept.changes.lowest <= a.newline)
        a = TopAnchor{static_cast<int>(width), -1, 0, 0, {}};
    else
        followChanges(a.end, kept.changes, text);
    if (topLine <= 0)
        return 0;
    while (a.lines > topLine) {
        const int before = newlineBefore(text, a.newline);
        a.lines -= linesOfRun(a.newline - before - 1, width);
        --a.newlines;
        a.end = KeptNewline{true, before + 1, a.newline};
        a.newline = before;
    }
    const int from = a.newline + 1;
    const int end = keptNewlineFrom(a.end, text, size, from);
    const int64_t wanted = (topLine - a.lines) * width;
    if (end < 0)
        return wanted < size - from ? static_cast<int>(from + wanted) : 0;
    const int64_t here = linesOfRun(end - from, width);
    if (a.lines + here > topLine)
        return static_cast<int>(from + wanted);
    LineWalk w;
    w.width = width;
    w.topLine = topLine;
    w.lines = a.lines + here;
    w.newlines = a.newlines + 1;
    w.last = end;
    const int start = walkToDisplayLine(text, size, w);
    a.newline = w.last;
    a.lines = static_cast<int>(w.lines);
    a.newlines = w.newlines;
    a.end = KeptNewline{true, w.last + 1, w.found ? w.end : -1};
    return start;
}

// The probe's start: just after the topLine-th newline, found from the
// kept one a line at a time, or from the top's anchor (which counts no
// more newlines than topLine) by one scan; 0 when the text has fewer
// newlines or that one ends it.
int keptProbeStart(const char *text, int size, int topLine, KeptPlaces &kept) {
    ProbeAnchor &p = kept.probe;
    followChanges(p.next, kept.changes, text);
    if (!p.known || kept.changes.lowest <= p.newline) {
        // The top's anchor, brought up to date just before, counts true.
        p = ProbeAnchor{true, kept.top.newline, kept.top.newlines, {}, p.next};
        const int wanted = topLine - p.newlines;
        const int nth = wanted > 1 ? nthNewline(text, size, p.newline + 1, wanted) : -1;
        if (nth >= 0) {
            p.newline = nth;
            p.newlines = topLine;
        }
    } else {
        followChanges(p.after, kept.changes, text);
    }
    if (topLine <= 0)
        return 0;
    while (p.newlines > topLine) {
        const int before = newlineBefore(text, p.newline);
        p.after = KeptNewline{true, before + 1, p.newline};
        p.newline = before;
        --p.newlines;
    }
    while (p.newlines < topLine) {
        const int next = keptNewlineFrom(p.after, text, size, p.newline + 1);
        if (next < 0)
            return 0;
        p.newline = next;
        ++p.newlines;
        p.after.known = false;
    }
    return p.newline + 1 < size ? p.newline + 1 : 0;
}

} // namespace

WindowTop findKeptWindowTop(const char *text, int size, int topLine, int editWidth,
                            KeptPlaces &kept) {
    WindowTop top;
    top.start = keptTopStart(text, size, topLine, editWidth, kept);
    const int from = keptProbeStart(text, size, topLine, kept) + 1;
    top.probe = probeAfter(text, size, keptNewlineFrom(kept.probe.next, text, size, from));
    kept.changes = {};
    return top;
}

WindowTop findWindowTop(const char *text, int size, int topLine, int editWidth) {
    WindowTop top;
    int probeFrom = 0;
    if (topLine > 0) {
        LineWalk w;
        w.width = std::max(1, editWidth - 2);
        w.topLine = topLine;
        top.start = walkToDisplayLine(text, size, w);
        // The probe counts newlines, not display lines: on to the topLine-th.
        const int nth = w.newlines == topLine
                            ? w.last
                            : nthNewline(text, size, w.last + 1, topLine - w.newlines);
        if (nth >= 0 && nth + 1 < size)
            probeFrom = nth + 1;
    }
    top.probe = probeAfter(text, size, nthNewline(text, size, probeFrom + 1, 1));
    return top;
}

int charToNewLine(const char *text, int pos) {
    int count = 0;
    while (pos >= 0 && pos < textCapacity && (text[pos] == ' ' || text[pos] == '\n')) {
        ++count;
        --pos;
    }
    return count - 1;
}

TextCell cellOfPos(const char *text, int pos, int width) {
    int64_t line = 0; // display lines before the line that starts at from
    const char *from = text;
    const char *at = text + std::max(pos, 0);
    for (;;) {
        const char *end = strchrnul(from, '\n');
        if (at <= end || *end == '\0') {
            const int64_t k = std::min(at, end) - from;
            return TextCell{static_cast<int>(line + k / width), static_cast<int>(k % width) + 1};
        }
        // A line of run bytes and its newline takes run / width + 1 display lines.
        line += (end - from) / width + 1;
        from = end + 1;
    }
}
