// Fuzz target: arbitrary key codes through the editor's key handling on an
// arbitrary starting text and window size, with changes of the screen's
// size among them, checking the text buffer's invariants after every key
// and the layout after every new size. Never saves: Ctrl-S is not among
// its keys.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "dummyscreen.h"
#include "editorstate.h"
#include "geometry.h"
#include "keys.h"

namespace {

constexpr int screenRows = 40;
constexpr int screenCols = 100;
constexpr int keyEnd = 360; // KEY_END, not an editor key: types nothing

// Key bytes below this pick a key from the table; the rest type themselves.
constexpr int keyChoices[] = {
    keyDown,    keyUp,        keyLeft,   keyRight,    keyHome,   keyCtrlG, keyCtrlH,
    keyDel,     keyBackspace, keyDelete, keyPageDown, keyPageUp, keyEnter, '\t',
    KEY_RESIZE, ERR,          0,         256,         keyEnd,    -7,       ' ',
    keyCtrlC,   keyGone,      '\n',      keyPageDown, keyDown,   keyRight, keyLeft,
};
constexpr int tableSize = static_cast<int>(sizeof keyChoices / sizeof keyChoices[0]);

int keyFor(uint8_t byte) {
    if (byte < tableSize)
        return keyChoices[byte];
    return byte == keyCtrlS ? 'S' : byte;
}

const char zeros[textCapacity] = {};

// The four invariants: terminated inside the buffer, all NUL after it,
// textPos from 0 to the length, topLine not negative.
void checkInvariants(const Editor &ed) {
    const char *text = ed.textBuffer.get();
    const void *end = std::memchr(text, '\0', textCapacity);
    if (end == nullptr)
        std::abort();
    const size_t length = static_cast<size_t>(static_cast<const char *>(end) - text);
    if (std::memcmp(text + length, zeros, textCapacity - length) != 0)
        std::abort();
    if (ed.textPos < 0 || static_cast<size_t>(ed.textPos) > length)
        std::abort();
    if (ed.topLine < 0)
        std::abort();
}

// After a new size the editor fills the frame of the new screen, and the
// cursor stands on textPos's cell inside the text area.
void checkLayout(const Editor &ed, int rows, int cols) {
    if (ed.editHeight != frameRows(rows) || ed.editWidth != frameCols(cols))
        std::abort();
    const TextCell at = cellOfPos(ed.textBuffer.get(), ed.textPos, ed.editWidth - 2);
    if (at.line != ed.topLine + ed.cursorRow - 1 || at.col != ed.cursorCol)
        std::abort();
    if (ed.cursorRow < 1 || ed.cursorRow > ed.editHeight - 2 || ed.cursorCol < 1 ||
        ed.cursorCol > ed.editWidth - 2)
        std::abort();
}

// A resize key takes the next two bytes as the screen's new rows and
// columns, some of them below the smallest screen; there the editor waits
// for a key, finds the terminal gone and ends.
size_t resizeScreen(Editor &ed, const uint8_t *data, size_t i, size_t size) {
    const int rows = 1 + (i + 1 < size ? data[i + 1] % 60 : screenRows - 1);
    const int cols = 1 + (i + 2 < size ? data[i + 2] % 160 : screenCols - 1);
    resize_term(rows, cols);
    handleKey(ed, KEY_RESIZE);
    checkInvariants(ed);
    if (!isEditorDone(ed))
        checkLayout(ed, rows, cols);
    return std::min(i + 2, size);
}

} // namespace

// Input: window height, window width, text length, that many text bytes
// (cut at a NUL, as a load would), then one byte per key; a resize key is
// followed by two bytes for the new size.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 3)
        return 0;
    openDummyScreen(screenRows, screenCols);
    const int height = 3 + data[0] % (screenRows - 8);
    const int width = 3 + data[1] % (screenCols - 8);
    const size_t textSize = std::min<size_t>(data[2] * 4u, size - 3);
    Editor ed;
    const void *nul = std::memchr(data + 3, 0, textSize);
    const size_t kept = nul != nullptr
                            ? static_cast<size_t>(static_cast<const uint8_t *>(nul) - (data + 3))
                            : textSize;
    std::memcpy(ed.textBuffer.get(), data + 3, kept);
    ed.editWin.reset(newwin(height, width, 5, 5));
    if (!ed.editWin)
        std::abort();
    keypad(ed.editWin.get(), TRUE);
    getmaxyx(ed.editWin.get(), ed.editHeight, ed.editWidth);
    for (size_t i = 3 + textSize; i < size && !isEditorDone(ed); ++i) {
        drawPass(ed);
        const int key = keyFor(data[i]);
        if (key == KEY_RESIZE) {
            i = resizeScreen(ed, data, i, size);
            continue;
        }
        handleKey(ed, key);
        checkInvariants(ed);
    }
    return 0;
}
