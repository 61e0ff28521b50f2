// Fuzz target: the save-location prompt's own key handling, its keys fed
// through curses' input, on screens and caller sizes of every kind. The
// text it returns is checked against a plain model of the field.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dummyscreen.h"
#include "editor/editor.h"
#include "terminal/geometry.h"
#include "terminal/keys.h"
#include "terminal/prompt.h"

namespace {

constexpr size_t maxKeys = 120;     // curses holds this many pushed keys
constexpr size_t fieldBytes = 4095; // the field's capacity without its terminator

int keyFor(uint8_t byte) {
    switch (byte) {
    case 0xf0: return KEY_RESIZE;
    case 0xf1: return 0;
    case 0xf2: return keyPadEnter;
    case 0xf3: return 512 + 'a';
    case 0xf4: return keyDel;
    // An Esc would start a sequence that the read drops with the bytes
    // after it; the unit and screen tests cover that, the model does not.
    case keyEscape: return KEY_F(1);
    default: return byte;
    }
}

// What the field holds after the keys; false when they cancel it. A new
// size below the smallest screen waits, discarding keys, for a size that
// never comes here: the terminal then reads as gone, which cancels.
bool expectedField(const std::string &initial, const int *keys, size_t count, bool isSmall,
                   std::string &field) {
    field = initial == "$$$" ? "" : initial.substr(0, fieldBytes);
    for (size_t i = 0; i < count; ++i) {
        const int key = keys[i];
        if (key == keyEnter || key == keyPadEnter)
            return true;
        if (key == keyCtrlC || (key == KEY_RESIZE && isSmall))
            return false;
        if (key == keyDel || key == keyBackspace) {
            if (!field.empty())
                field.pop_back();
        } else if (isTypedCode(key) && field.size() < fieldBytes) {
            field.push_back(static_cast<char>(key)); // curses' own codes type nothing
        }
    }
    return true; // the Enter that always ends the keys
}

// The save-location prompt as the editor and Ctrl-N ask it: the field
// filled with the initial text, asked again after a new size for the
// frame's size on the new screen. True, with the text, when confirmed.
bool askForName(int width, int height, const std::string &initial, std::string &name) {
    PromptField field;
    fillField(field, initial.c_str());
    PromptEnd end = askSaveLoc(width, height, field);
    while (end == PromptEnd::resized) {
        int rows = 0;
        int cols = 0;
        getmaxyx(stdscr, rows, cols);
        end = askSaveLoc(frameCols(cols), frameRows(rows), field);
    }
    if (end != PromptEnd::confirmed)
        return false;
    name.assign(field.text.get(), static_cast<size_t>(field.length));
    return true;
}

} // namespace

// Input: screen rows, screen columns, caller width and height (signed),
// initial text length (in fours) and bytes, then one byte per key.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 5)
        return 0;
    const int rows = 1 + data[0] % 60;
    const int cols = 1 + data[1] % 130;
    const int width = static_cast<int8_t>(data[2]) * 2;
    const int height = static_cast<int8_t>(data[3]);
    const size_t initialSize = std::min<size_t>(data[4] * 20u, size - 5);
    std::string initial(reinterpret_cast<const char *>(data + 5), initialSize);
    initial = initial.substr(0, initial.find('\0'));
    int keys[maxKeys + 1];
    size_t count = 0;
    for (size_t i = 5 + initialSize; i < size && count < maxKeys; ++i)
        keys[count++] = keyFor(data[i]);
    keys[count++] = keyEnter;
    openDummyScreen(rows, cols);
    flushinp();
    for (size_t i = count; i > 0; --i)
        ungetch(keys[i - 1]);
    std::string result;
    const bool asked = askForName(width, height, initial, result);
    std::string field;
    const bool fits = rows >= 8 && cols >= 40;
    const bool isSmall = rows < minBrowserRows || cols < minBrowserCols;
    const bool confirmed = fits && expectedField(initial, keys, count, isSmall, field);
    if (asked != confirmed || (confirmed && field != result))
        std::abort();
    return 0;
}
