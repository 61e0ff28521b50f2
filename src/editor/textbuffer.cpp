// The editor's text buffer primitives: the text's length, and the one-byte
// gap opened or closed at a position, each edit recorded for the passes.

#include <algorithm>
#include <cstring>

#include "editor/state.h"

bool isTextFull(int size) {
    return size >= textCapacity - 1;
}

int textLength(const char *buffer) {
    return static_cast<int>(std::strlen(buffer));
}

void noteTextSize(Editor &ed) {
    ed.textSize = textLength(ed.textBuffer.get());
    ed.kept = {};
}

namespace {

void recordChange(TextChanges *changes, int pos, bool inserted, char removed) {
    if (changes == nullptr)
        return;
    changes->lowest = std::min(changes->lowest, pos);
    ++changes->count;
    changes->lastPos = pos;
    changes->lastInserted = inserted;
    changes->lastRemoved = removed;
}

} // namespace

// Both shifts move only the bytes after pos: the tail past the terminator
// is all NUL and stays so, and the length is kept, not searched for.
void shiftElementsUp(char *buffer, int &size, int pos, TextChanges *changes) {
    if (pos < 0 || pos > size || isTextFull(size))
        return;
    std::memmove(buffer + pos + 1, buffer + pos, static_cast<size_t>(size - pos));
    buffer[pos] = '\0';
    ++size;
    recordChange(changes, pos, true, '\0');
}

void shiftElementsDown(char *buffer, int &size, int pos, TextChanges *changes) {
    if (pos < 0 || pos >= size)
        return;
    const char removed = buffer[pos];
    std::memmove(buffer + pos, buffer + pos + 1, static_cast<size_t>(size - pos - 1));
    buffer[--size] = '\0';
    recordChange(changes, pos, false, removed);
}
