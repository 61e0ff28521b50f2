// Find, replace and go to a line in the editor's text, each asked for in
// the one-line prompt over the window.

#include "editor/editfind.h"

#include <curses.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "editor/state.h"
#include "editor/textcursor.h"
#include "editor/textedit.h"
#include "terminal/display.h"
#include "terminal/notice.h"
#include "terminal/prompt.h"

namespace {

// Asks in the prompt titled title; after a new size the editor repaints
// itself and asks again with what was typed. True when confirmed.
bool askInEditor(Editor &ed, PromptField &field, const char *title) {
    PromptEnd end = askTitled(ed.editWidth, ed.editHeight, field, title);
    while (end == PromptEnd::resized) {
        repaintEditor(ed);
        if (ed.windowLost)
            return false;
        end = askTitled(ed.editWidth, ed.editHeight, field, title);
    }
    dropRowCache(ed); // the prompt's box lay over the window
    if (end == PromptEnd::windowLost)
        endForLostWindow(ed);
    return end == PromptEnd::confirmed;
}

// A pattern asked for under title: what was typed becomes the last
// pattern; an empty Enter keeps the last one. False when cancelled or
// there is none.
bool askPattern(Editor &ed, const char *title) {
    PromptField field;
    fillField(field, cancelMarker);
    if (!askInEditor(ed, field, title))
        return false;
    if (field.length > 0)
        lastPattern().assign(field.text.get(), static_cast<size_t>(field.length));
    if (lastPattern().empty())
        beep(); // an empty Enter before any pattern, as in the listing
    return !lastPattern().empty();
}

// The first match at from or after that starts a character (a match
// inside one is none), -1 for none.
int matchFrom(const char *text, int size, int from, const SearchPattern &pattern) {
    const bool utf8 = isUtf8Locale();
    while (from < size) {
        const long found = findInBytes(text + from, static_cast<size_t>(size - from), pattern);
        if (found < 0)
            return -1;
        const int at = from + static_cast<int>(found);
        if (charStartAt(text, size, at, utf8) == at)
            return at;
        from = at + 1;
    }
    return -1;
}

// The cursor at textPos with its line in the window's middle where it can be.
void centreCursorLine(Editor &ed) {
    const int width = std::max(1, ed.editWidth - 2);
    const int rows = std::max(1, ed.editHeight - 2);
    const TextCell at = cellOfPos(ed.textBuffer.get(), ed.textPos, width);
    ed.topLine = std::max(0, at.line - (rows - 1) / 2);
    ed.cursorRow = at.line - ed.topLine + 1;
    ed.cursorCol = at.col;
}

// The start of line number line (from 1), or of the last line when the
// text has fewer: a final newline ends the last line and begins none.
int lineStart(const char *text, int size, long long line) {
    int start = 0;
    for (long long n = 1; n < line; ++n) {
        const void *nl = std::memchr(text + start, '\n', static_cast<size_t>(size - start));
        if (nl == nullptr)
            break;
        const int next = static_cast<int>(static_cast<const char *>(nl) - text) + 1;
        if (next >= size)
            break;
        start = next;
    }
    return start;
}

// The line number typed: digits around blanks, or "$" for the last; -1 otherwise.
long long parseLineNumber(const char *typed) {
    std::string_view s(typed);
    while (!s.empty() && s.front() == ' ')
        s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ')
        s.remove_suffix(1);
    if (s == "$")
        return textCapacity; // no text has more lines
    if (s.empty() || s.size() > 18)
        return s.size() > 18 && s.find_first_not_of("0123456789") == std::string_view::npos
                   ? textCapacity
                   : -1;
    long long n = 0;
    for (const char c : s) {
        if (c < '0' || c > '9')
            return -1;
        n = n * 10 + (c - '0');
    }
    return std::max(n, 1LL);
}

} // namespace

FoundMatch findMatchAfter(const char *text, int size, int pos, const SearchPattern &pattern) {
    const int after = matchFrom(text, size, pos + 1, pattern);
    if (after >= 0)
        return {after, false};
    const int first = matchFrom(text, size, 0, pattern);
    return {first, first >= 0};
}

void findLastPattern(Editor &ed) {
    const std::string &typed = lastPattern();
    if (typed.empty())
        return;
    const FoundMatch m =
        findMatchAfter(ed.textBuffer.get(), ed.textSize, ed.textPos, makeSearchPattern(typed));
    if (m.at < 0) {
        showNoticef(NoticeKind::plain, "Not found: %s", typed.c_str());
        return;
    }
    ed.textPos = m.at;
    if (m.wrapped)
        showNotice(NoticeKind::plain, "search wrapped");
}

void findFromPrompt(Editor &ed) {
    if (askPattern(ed, "Find:"))
        findLastPattern(ed);
}

void replaceLastPattern(Editor &ed, const char *with, int n) {
    const std::string &typed = lastPattern();
    const SearchPattern pattern = makeSearchPattern(typed);
    const char *text = ed.textBuffer.get();
    const int first = matchFrom(text, ed.textSize, 0, pattern);
    if (first < 0 || pattern.length == 0) {
        showNoticef(NoticeKind::plain, "Not found: %s", typed.c_str());
        return;
    }
    // The text from the first match to the end of the last, replaced, and
    // the cursor's offset in it.
    std::string replaced;
    int count = 0;
    int at = first;
    int end = first;
    int cursor = ed.textPos;
    const int grows = n - pattern.length;
    for (; at >= 0; at = matchFrom(text, ed.textSize, end, pattern)) {
        replaced.append(text + end, static_cast<size_t>(at - end));
        replaced.append(with, static_cast<size_t>(n));
        if (ed.textPos >= at + pattern.length)
            cursor += grows;
        else if (ed.textPos > at)
            cursor = ed.textPos + grows * count - (ed.textPos - at); // on the match: its start
        ++count;
        end = at + pattern.length;
    }
    if (!hasRoomFor(ed, static_cast<long long>(count) * grows)) {
        showNoticef(NoticeKind::error, "replaced none: the text would pass %d bytes",
                    textCapacity - 1);
        return;
    }
    removeText(ed, first, end - first);
    insertText(ed, first, replaced.data(), static_cast<int>(replaced.size()));
    ed.textPos = std::clamp(cursor, 0, ed.textSize);
    showNoticef(NoticeKind::plain, "replaced %d", count);
}

void replaceFromPrompt(Editor &ed) {
    if (!askPattern(ed, "Replace:"))
        return;
    PromptField with;
    fillField(with, cancelMarker);
    if (!askInEditor(ed, with, "With:"))
        return;
    replaceLastPattern(ed, with.text.get(), with.length);
}

bool goToLine(Editor &ed, const char *line) {
    const long long n = parseLineNumber(line);
    if (n < 0)
        return false;
    ed.textPos = lineStart(ed.textBuffer.get(), ed.textSize, n);
    centreCursorLine(ed);
    return true;
}

void goToLineFromPrompt(Editor &ed) {
    PromptField field;
    fillField(field, cancelMarker);
    if (!askInEditor(ed, field, "Go to line:") || field.length == 0)
        return;
    if (!goToLine(ed, field.text.get()))
        showNoticef(NoticeKind::error, "not a line number: %s", field.text.get());
}
