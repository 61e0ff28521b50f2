// The undo history: pieces merged while one key (or one run of typing)
// goes on at neighbouring offsets, so a typed word or a paste is one piece.

#include "editor/history.h"

namespace {

size_t pieceBytes(const TextPiece &p) {
    return sizeof(TextPiece) + p.removed.size() + p.inserted.size();
}

// Drops what can be redone: a new change takes its place.
void dropRedo(History &h) {
    while (h.pieces.size() > h.done) {
        h.bytes -= pieceBytes(h.pieces.back());
        h.pieces.pop_back();
    }
}

// Drops whole changes from the oldest while the pieces pass the budget,
// never the newest change.
void keepWithinBudget(History &h) {
    while (h.bytes > historyBudget && h.done > 1) {
        size_t n = 1;
        while (n < h.done && h.pieces[n].joinsPrev)
            ++n;
        if (n == h.done)
            return;
        for (size_t i = 0; i < n; ++i) {
            h.bytes -= pieceBytes(h.pieces.front());
            h.pieces.pop_front();
        }
        h.done -= n;
        ++h.droppedChanges;
    }
}

// The piece this key's edit may join: the last one, when the key has
// recorded already or continues a run of typing.
TextPiece *joinablePiece(History &h) {
    if (h.done == 0 || h.pieces.size() != h.done)
        return nullptr;
    if (!h.keyRecorded && !(h.typingRun && h.typedNow))
        return nullptr;
    return &h.pieces.back();
}

// A new piece for the key's edit, part of its change when the key has
// recorded one before.
TextPiece &newPiece(History &h, int pos) {
    dropRedo(h);
    TextPiece p;
    p.pos = pos;
    p.posBefore = h.keyPosBefore;
    p.posAfter = h.keyPosBefore;
    p.joinsPrev = h.keyRecorded;
    h.pieces.push_back(std::move(p));
    ++h.done;
    h.bytes += sizeof(TextPiece);
    return h.pieces.back();
}

} // namespace

void startKey(History &h, int textPos) {
    h.keyRecorded = false;
    h.typedNow = false;
    h.keyPosBefore = textPos;
}

void noteTyping(History &h) {
    h.typedNow = true;
}

void endKey(History &h, int textPos) {
    if (h.keyRecorded) {
        for (size_t i = h.done; i > 0; --i) {
            h.pieces[i - 1].posAfter = textPos;
            if (!h.pieces[i - 1].joinsPrev)
                break;
        }
        keepWithinBudget(h);
    }
    h.typingRun = h.typedNow && h.keyRecorded;
    h.keyRecorded = false;
    h.typedNow = false;
}

void endTypingRun(History &h) {
    h.typingRun = false;
}

void recordInserted(History &h, int pos, const char *bytes, int n) {
    if (n <= 0)
        return;
    TextPiece *last = joinablePiece(h);
    const bool joins =
        last != nullptr && pos == last->pos + static_cast<int>(last->inserted.size());
    TextPiece &p = joins ? *last : newPiece(h, pos);
    p.inserted.append(bytes, static_cast<size_t>(n));
    h.bytes += static_cast<size_t>(n);
    h.keyRecorded = true;
}

void recordRemoved(History &h, int pos, const char *bytes, int n) {
    if (n <= 0)
        return;
    const size_t count = static_cast<size_t>(n);
    TextPiece *last = joinablePiece(h);
    if (last == nullptr) {
        newPiece(h, pos).removed.assign(bytes, count);
        h.bytes += count;
    } else if (!last->inserted.empty()) {
        // Taken back from the end of what the piece inserted.
        const int end = last->pos + static_cast<int>(last->inserted.size());
        if (pos + n == end && pos >= last->pos) {
            last->inserted.erase(static_cast<size_t>(pos - last->pos));
            h.bytes -= count;
        } else {
            newPiece(h, pos).removed.assign(bytes, count);
            h.bytes += count;
        }
    } else if (pos == last->pos) { // forward, as Delete removes
        last->removed.append(bytes, count);
        h.bytes += count;
    } else if (pos + n == last->pos) { // backward, as Backspace removes
        last->removed.insert(0, bytes, count);
        last->pos = pos;
        h.bytes += count;
    } else {
        newPiece(h, pos).removed.assign(bytes, count);
        h.bytes += count;
    }
    h.keyRecorded = true;
}

bool canUndo(const History &h) {
    return h.done > 0;
}

bool canRedo(const History &h) {
    return h.done < h.pieces.size();
}

PieceRange takeUndo(History &h) {
    PieceRange r{h.done, h.done};
    while (r.first > 0) {
        --r.first;
        if (!h.pieces[r.first].joinsPrev)
            break;
    }
    h.done = r.first;
    h.typingRun = false;
    return r;
}

PieceRange takeRedo(History &h) {
    PieceRange r{h.done, h.done};
    if (r.last < h.pieces.size())
        ++r.last;
    while (r.last < h.pieces.size() && h.pieces[r.last].joinsPrev)
        ++r.last;
    h.done = r.last;
    h.typingRun = false;
    return r;
}
