// The editor's edits of its text through two bulk primitives, each one
// recorded in the history, and undo and redo, which replay the history's
// pieces through the same primitives.

#include "editor/textedit.h"

#include <algorithm>
#include <cstring>

#include "editor/history.h"
#include "editor/state.h"
#include "terminal/notice.h"

namespace {

// An edit of many bytes: the kept places are searched for again from its
// lowest offset, as after several one-byte edits.
void recordBulk(TextChanges *changes, int pos) {
    if (changes == nullptr)
        return;
    changes->lowest = std::min(changes->lowest, pos);
    changes->count += 2;
    changes->lastPos = pos;
}

} // namespace

bool insertBytes(char *buffer, int &size, int pos, const char *bytes, int n, TextChanges *changes) {
    if (n <= 0 || pos < 0 || pos > size || static_cast<long long>(size) + n > textCapacity - 1)
        return false;
    std::memmove(buffer + pos + n, buffer + pos, static_cast<size_t>(size - pos));
    std::memcpy(buffer + pos, bytes, static_cast<size_t>(n));
    size += n;
    recordBulk(changes, pos);
    return true;
}

bool removeBytes(char *buffer, int &size, int pos, int n, TextChanges *changes) {
    if (n <= 0 || pos < 0 || pos > size - n)
        return false;
    std::memmove(buffer + pos, buffer + pos + n, static_cast<size_t>(size - pos - n));
    std::memset(buffer + size - n, 0, static_cast<size_t>(n));
    size -= n;
    recordBulk(changes, pos);
    return true;
}

bool hasRoomFor(const Editor &ed, long long n) {
    return ed.textSize + n <= textCapacity - 1;
}

bool insertText(Editor &ed, int pos, const char *bytes, int n) {
    if (!insertBytes(ed.textBuffer.get(), ed.textSize, pos, bytes, n, &ed.kept.changes))
        return false;
    recordInserted(ed.history, pos, bytes, n);
    ++ed.textEdits;
    return true;
}

bool removeText(Editor &ed, int pos, int n) {
    if (n <= 0 || pos < 0 || pos > ed.textSize - n)
        return false;
    recordRemoved(ed.history, pos, ed.textBuffer.get() + pos, n);
    removeBytes(ed.textBuffer.get(), ed.textSize, pos, n, &ed.kept.changes);
    ++ed.textEdits;
    return true;
}

namespace {

// Replaces what sits at pos (from) with to, as one piece of a change replays.
void replaceAt(Editor &ed, int pos, const std::string &from, const std::string &to) {
    char *text = ed.textBuffer.get();
    removeBytes(text, ed.textSize, pos, static_cast<int>(from.size()), &ed.kept.changes);
    insertBytes(text, ed.textSize, pos, to.data(), static_cast<int>(to.size()), &ed.kept.changes);
    ++ed.textEdits;
}

} // namespace

void undoChange(Editor &ed) {
    if (!canUndo(ed.history)) {
        showNotice(NoticeKind::plain, "nothing to undo");
        return;
    }
    const PieceRange r = takeUndo(ed.history);
    for (size_t i = r.last; i > r.first; --i) {
        const TextPiece &p = ed.history.pieces[i - 1];
        replaceAt(ed, p.pos, p.inserted, p.removed);
    }
    ed.textPos = ed.history.pieces[r.first].posBefore;
}

void redoChange(Editor &ed) {
    if (!canRedo(ed.history)) {
        showNotice(NoticeKind::plain, "nothing to redo");
        return;
    }
    const PieceRange r = takeRedo(ed.history);
    for (size_t i = r.first; i < r.last; ++i) {
        const TextPiece &p = ed.history.pieces[i];
        replaceAt(ed, p.pos, p.removed, p.inserted);
    }
    ed.textPos = ed.history.pieces[r.last - 1].posAfter;
}
