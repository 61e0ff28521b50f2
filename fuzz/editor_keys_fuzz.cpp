// Fuzz target: arbitrary key codes through the editor's key handling on an
// arbitrary starting text and window size, with changes of the screen's
// size among them, checking the text buffer's invariants and that the
// cursor stands on textPos's cell, never inside a character, after every key,
// the layout after every new size, and that every pass, from what it kept
// of the passes before, draws what a pass from scratch draws. An Esc goes through the editor's
// own key read, which drops what curses could not decode: the link wraps
// wgetch, which then gives the input's next bytes as they are. Never
// saves: Ctrl-S is not among its keys.

#include <algorithm>
#include <clocale>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "dummyscreen.h"
#include "editor/editfind.h"
#include "editor/state.h"
#include "editor/textcursor.h"
#include "editor/textedit.h"
#include "files/search.h"
#include "terminal/display.h"
#include "terminal/geometry.h"
#include "terminal/keys.h"

extern "C" int __real_wgetch(WINDOW *win);

namespace {

constexpr int screenRows = 40;
constexpr int screenCols = 100;
constexpr int keyEnd = 360; // KEY_END, not an editor key: types nothing
constexpr size_t headerBytes = 4;
// Key bytes an input may give after its text; the rest is not read. Every
// key draws the window again, so inputs grown to the longest would cut the
// inputs run in an hour several times over: as it is, about 290 a second
// on one worker, on a corpus grown for some minutes.
constexpr size_t maxKeyBytes = 128;
// Not keys: a find of the last pattern (as an empty Enter at "Find:"), and
// a replace of it, each with the pattern (and the replacement) taken from
// the bytes after it.
constexpr int findKey = -100;
constexpr int replaceKey = -101;
// Types nothing and changes nothing: what every key does after its own
// action, for the find and the replace called directly.
constexpr int idleFunctionKey = KEY_F(9);

// Key bytes below this pick a key from the table; the rest type themselves.
constexpr int keyChoices[] = {
    keyDown,      keyUp,         keyLeft,    keyRight,     keyHome,   keyCtrlG, keyCtrlH,
    keyDel,       keyBackspace,  keyDelete,  keyPageDown,  keyPageUp, keyEnter, '\t',
    KEY_RESIZE,   ERR,           0,          256,          keyEnd,    -7,       ' ',
    keyCtrlC,     keyGone,       '\n',       keyPageDown,  keyDown,   keyRight, keyLeft,
    keyEscape,    keyCtrlZ,      keyCtrlY,   keyCtrlK,     keyCtrlT,  keyCtrlU, keyCtrlCaret,
    keyShiftLeft, keyShiftRight, keyShiftUp, keyShiftDown, keyAlt6,   findKey,  replaceKey,
    keyCtrlZ,     keyCtrlZ,      keyCtrlY,   keyCtrlF,     keyCtrlL,  keyCtrlQ, keyCtrlHome,
    keyCtrlEnd,
};
constexpr int tableSize = static_cast<int>(sizeof keyChoices / sizeof keyChoices[0]);

// Ctrl-S and Ctrl-O save: never sent, a letter in their place.
bool isSaveKey(int byte) {
    return byte == keyCtrlS || byte == keyCtrlO;
}

int keyFor(uint8_t byte) {
    if (byte < tableSize)
        return keyChoices[byte];
    return isSaveKey(byte) ? 'S' : byte;
}

const char zeros[textCapacity] = {};

// The bytes an Esc's key read is fed from, while it reads: the Esc, then
// the input's bytes after it, each as it is (Ctrl-S aside).
struct Feed {
    const uint8_t *data = nullptr;
    size_t escapeAt = 0; // where the byte that picked the Esc is
    size_t at = 0;
    size_t end = 0;
    bool isReading = false;
};
Feed feed;

// The Esc at data[i] and what follows it, read as the editor reads its
// keys; returns the key that came after what was dropped (keyGone when the
// input ran out) and moves i to the last byte read.
int readAfterEscape(WINDOW *win, const uint8_t *data, size_t &i, size_t end) {
    feed = Feed{data, i, i, end, true};
    const int key = readTypedKey(win);
    feed.isReading = false;
    i = feed.at - 1;
    return key;
}

// Repeats text[0, filled) until limit bytes are filled.
void repeatPrefix(char *text, size_t filled, size_t limit) {
    while (filled < limit) {
        const size_t more = std::min(filled, limit - filled);
        std::memcpy(text + filled, text, more);
        filled += more;
    }
}

// Bytes of text that a fill byte asks for: below nearFullFills, the whole
// buffer but fill - 1 bytes; above, fill - nearFullFills + 1 KiB. An edit
// moves the text after the cursor, a megabyte in a full buffer: mostly
// shorter texts keep the rate of inputs up, while one fill in sixteen
// still reaches a full buffer.
constexpr unsigned nearFullFills = 16;

size_t fillLength(unsigned fill) {
    if (fill < nearFullFills)
        return textCapacity - fill;
    return (fill - nearFullFills + 1) * 1024u;
}

// Fills the first length bytes of the buffer with copies of the pattern
// (a line of letters when the pattern is empty). Every piece of pieceBytes
// ends in a newline, so that no probe of the editor scans more than one
// piece for the next line: a whole buffer of one line would make every key
// cost a scan of a megabyte.
void fillText(char *text, const uint8_t *pattern, size_t patternSize, size_t length) {
    static constexpr char line[] = "abcdefghijklmnopqrstuvwxyz\n";
    constexpr size_t pieceBytes = 4096;
    const char *from = patternSize > 0 ? reinterpret_cast<const char *>(pattern) : line;
    const size_t step = patternSize > 0 ? patternSize : sizeof line - 1;
    const size_t piece = std::min(pieceBytes, length);
    std::memcpy(text, from, std::min(step, piece));
    repeatPrefix(text, std::min(step, piece), piece);
    if (length > pieceBytes)
        text[pieceBytes - 1] = '\n';
    repeatPrefix(text, piece, length);
}

// Length of the text, aborting unless it is terminated inside the buffer.
size_t checkedLength(const char *text) {
    const size_t length = strnlen(text, textCapacity);
    if (length == textCapacity)
        std::abort();
    return length;
}

// After every key: terminated inside the buffer, all NUL from the
// terminator up to the furthest the text has reached, the kept size the
// length, textPos from 0 to the length, topLine not negative. Returns the furthest reach so far.
size_t checkKeyInvariants(const Editor &ed, size_t reached) {
    const char *text = ed.textBuffer.get();
    const size_t length = checkedLength(text);
    if (length < reached && std::memcmp(text + length, zeros, reached - length) != 0)
        std::abort();
    if (ed.textPos < 0 || static_cast<size_t>(ed.textPos) > length)
        std::abort();
    if (static_cast<size_t>(ed.textSize) != length)
        std::abort();
    if (ed.topLine < 0)
        std::abort();
    return std::max(reached, length);
}

// After every key of a run that goes on: textPos on a character's first
// byte (never inside a valid UTF-8 sequence) and the cursor on its cell,
// inside the text area.
void checkCursor(const Editor &ed) {
    if (isEditorDone(ed))
        return;
    const char *text = ed.textBuffer.get();
    if (charStartAt(text, ed.textSize, ed.textPos, true) != ed.textPos)
        std::abort();
    const TextCell at = cellOfPos(text, ed.textPos, std::max(1, ed.editWidth - 2));
    if (at.line != ed.topLine + ed.cursorRow - 1 || at.col != ed.cursorCol)
        std::abort();
    if (ed.cursorRow < 1 || ed.cursorRow > std::max(1, ed.editHeight - 2))
        std::abort();
}

// After the last key: nothing was written past the text anywhere in the buffer.
void checkWholeTail(const Editor &ed) {
    const char *text = ed.textBuffer.get();
    const size_t length = checkedLength(text);
    if (std::memcmp(text + length, zeros, textCapacity - length) != 0)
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

// The first newline at or after from, or -1.
int newlineFrom(const char *text, int size, int from) {
    if (from >= size)
        return -1;
    const void *p = std::memchr(text + from, '\n', static_cast<size_t>(size - from));
    return p != nullptr ? static_cast<int>(static_cast<const char *>(p) - text) : -1;
}

// The probe's start as the status row finds it from scratch: just after
// the topLine-th newline, 0 when the text has fewer or that one ends it.
int probeStartOf(const char *text, int size, int topLine) {
    int at = -1;
    for (int n = 0; n < topLine; ++n) {
        at = newlineFrom(text, size, at + 1);
        if (at < 0)
            return 0;
    }
    return at + 1 < size ? at + 1 : 0;
}

// A kept newline must be the first at or after where its search began.
void checkKeptNewline(const KeptNewline &k, const char *text, int size) {
    if (k.known && k.at != newlineFrom(text, size, k.from))
        std::abort();
}

// The same cells, attributes included, and the same cursor.
void checkSameWindow(WINDOW *a, WINDOW *b) {
    if (getcury(a) != getcury(b) || getcurx(a) != getcurx(b))
        std::abort();
    const int y = getcury(a);
    const int x = getcurx(a);
    for (int row = 0; row < getmaxy(a); ++row) {
        for (int col = 0; col < getmaxx(a); ++col) {
            cchar_t ca{};
            cchar_t cb{};
            if (mvwin_wch(a, row, col, &ca) == ERR || mvwin_wch(b, row, col, &cb) == ERR)
                std::abort();
            wchar_t wa[CCHARW_MAX + 1] = {};
            wchar_t wb[CCHARW_MAX + 1] = {};
            attr_t attrA = 0;
            attr_t attrB = 0;
            short pairA = 0;
            short pairB = 0;
            getcchar(&ca, wa, &attrA, &pairA, nullptr);
            getcchar(&cb, wb, &attrB, &pairB, nullptr);
            if (std::wcscmp(wa, wb) != 0 || attrA != attrB || pairA != pairB)
                std::abort();
        }
    }
    wmove(a, y, x);
    wmove(b, y, x);
}

// One pass as the key loop draws it, checked against the answers and the
// drawing of a pass from scratch into a window of the same size: the
// window's top, the probe byte and the newlines kept for them, the cells.
void drawCheckedPass(Editor &ed, WindowHandle &fresh) {
    const char *text = ed.textBuffer.get();
    const WindowTop scratch = findWindowTop(text, ed.textSize, ed.topLine, ed.editWidth);
    const WindowTop kept = drawPass(ed);
    if (kept.start != scratch.start || kept.probe != scratch.probe)
        std::abort();
    const int probeFrom = probeStartOf(text, ed.textSize, ed.topLine) + 1;
    if (!ed.kept.probe.next.known || ed.kept.probe.next.from != probeFrom)
        std::abort();
    checkKeptNewline(ed.kept.probe.next, text, ed.textSize);
    checkKeptNewline(ed.kept.probe.after, text, ed.textSize);
    checkKeptNewline(ed.kept.top.end, text, ed.textSize);
    WINDOW *win = ed.editWin.get();
    if (!fresh || getmaxy(fresh.get()) != getmaxy(win) || getmaxx(fresh.get()) != getmaxx(win))
        fresh.reset(newwin(getmaxy(win), getmaxx(win), getbegy(win), getbegx(win)));
    if (!fresh)
        std::abort();
    printFromIndex(fresh.get(), text, scratch.start, ed.cursorRow, ed.cursorCol, ed.topLine,
                   selectedSpan(ed));
    wmove(fresh.get(), ed.cursorRow, ed.cursorCol);
    checkSameWindow(win, fresh.get());
}

// The cursor and the text offset, which a resize at the size the editor
// is laid out for must leave as they were.
struct Placement {
    int cursorRow, cursorCol, textPos, topLine, editHeight, editWidth;
    bool operator==(const Placement &) const = default;
};

Placement placementOf(const Editor &ed) {
    return {ed.cursorRow, ed.cursorCol, ed.textPos, ed.topLine, ed.editHeight, ed.editWidth};
}

// A resize key takes the next two bytes as the screen's new rows and
// columns, some of them below the smallest screen; there the editor waits
// for a key, finds the terminal gone and ends. Only a new size lays the
// editor out again: at the same size nothing moves.
size_t resizeScreen(Editor &ed, const uint8_t *data, size_t i, size_t size) {
    const int rows = 1 + (i + 1 < size ? data[i + 1] % 60 : screenRows - 1);
    const int cols = 1 + (i + 2 < size ? data[i + 2] % 160 : screenCols - 1);
    const bool isSameSize = rows == ed.screenHeight && cols == ed.screenWidth;
    const Placement before = placementOf(ed);
    resize_term(rows, cols);
    handleKey(ed, KEY_RESIZE);
    if (isSameSize && !(placementOf(ed) == before))
        std::abort();
    if (!isSameSize && !isEditorDone(ed))
        checkLayout(ed, rows, cols);
    return std::min(i + 2, size);
}

// The text as it stands.
std::string textOf(const Editor &ed) {
    return std::string(ed.textBuffer.get(), static_cast<size_t>(ed.textSize));
}

// Changes done since the load, the ones the history dropped included.
size_t changesDone(const History &h) {
    size_t n = h.droppedChanges;
    for (size_t i = 0; i < h.done; ++i)
        n += h.pieces[i].joinsPrev ? 0 : 1;
    return n;
}

// The plain model: the text after each change, indexed by the changes done.
struct TextModel {
    std::vector<std::string> texts;
};

// After a key: a new change adds its text (dropping what could be redone),
// one that grew the last change (a run of typing) replaces it, an undo or a
// redo must give the text the model holds for where it leads.
void followModel(TextModel &m, const Editor &ed, size_t before) {
    const size_t now = changesDone(ed.history);
    const std::string text = textOf(ed);
    if (now == before + 1 && ed.editKey != keyCtrlY) {
        m.texts.resize(before + 1);
        m.texts.push_back(text);
    } else if (now == before) {
        if (text != m.texts[now]) {
            m.texts.resize(now + 1);
            m.texts[now] = text;
        }
    } else if (now >= m.texts.size() || text != m.texts[now]) {
        std::abort();
    }
}

// At the end: undoing every kept change gives the text before the oldest
// of them; redoing them all, the latest.
void checkUndoAll(Editor &ed, const TextModel &m) {
    size_t at = changesDone(ed.history);
    while (canUndo(ed.history)) {
        undoChange(ed);
        --at;
    }
    if (at != ed.history.droppedChanges || textOf(ed) != m.texts[at])
        std::abort();
    while (canRedo(ed.history)) {
        redoChange(ed);
        ++at;
    }
    if (at + 1 != m.texts.size() || textOf(ed) != m.texts[at])
        std::abort();
}

// The bytes after the key at i: a length byte (1 to max) and that many,
// cut at the input's end; i is moved past them.
std::string bytesAfter(const uint8_t *data, size_t &i, size_t end, size_t max) {
    if (i + 1 >= end)
        return {};
    const size_t n = 1 + data[++i] % max;
    const size_t take = std::min(n, end - i - 1);
    std::string bytes(reinterpret_cast<const char *>(data + i + 1), take);
    i += take;
    return bytes;
}

bool matchesAt(const std::string &text, size_t at, const std::string &pattern, bool fold) {
    if (at + pattern.size() > text.size())
        return false;
    for (size_t k = 0; k < pattern.size(); ++k) {
        char a = text[at + k];
        char b = pattern[k];
        if (fold && a >= 'A' && a <= 'Z')
            a = static_cast<char>(a - 'A' + 'a');
        if (a != b)
            return false;
    }
    return true;
}

// True when a match at at starts a character, not inside one.
bool startsCharacter(const std::string &text, size_t at) {
    const int i = static_cast<int>(at);
    return charStartAt(text.data(), static_cast<int>(text.size()), i, isUtf8Locale()) == i;
}

// Where a find from pos lands by a plain search: the first match after
// pos, else the first in the text; -1 when none. A pattern with a newline
// (or none) matches nothing; without a capital letter it ignores case.
int plainFind(const std::string &text, int pos, const std::string &pattern) {
    if (pattern.empty() || pattern.find('\n') != std::string::npos)
        return -1;
    bool fold = true;
    for (char c : pattern)
        fold = fold && !(c >= 'A' && c <= 'Z');
    for (size_t at = static_cast<size_t>(pos) + 1; at < text.size(); ++at)
        if (matchesAt(text, at, pattern, fold) && startsCharacter(text, at))
            return static_cast<int>(at);
    for (size_t at = 0; at < text.size(); ++at)
        if (matchesAt(text, at, pattern, fold) && startsCharacter(text, at))
            return static_cast<int>(at);
    return -1;
}

// A find of a pattern from the input, checked against the plain search.
void findChecked(Editor &ed, const uint8_t *data, size_t &i, size_t end) {
    lastPattern() = bytesAfter(data, i, end, 4);
    const int from = ed.textPos;
    const int expected = plainFind(textOf(ed), from, lastPattern());
    findLastPattern(ed);
    if (ed.textPos != (expected < 0 ? from : expected))
        std::abort();
    handleKey(ed, idleFunctionKey);
}

// A replace of a pattern from the input with bytes from it.
void replaceFromInput(Editor &ed, const uint8_t *data, size_t &i, size_t end) {
    lastPattern() = bytesAfter(data, i, end, 3);
    std::string with = bytesAfter(data, i, end, 4);
    // The text never holds a NUL; a replacement cut there, as a prompt's field is.
    with.resize(std::strlen(with.c_str()));
    startKey(ed.history, ed.textPos);
    replaceLastPattern(ed, with.data(), static_cast<int>(with.size()));
    endKey(ed.history, ed.textPos);
    handleKey(ed, idleFunctionKey);
}

} // namespace

extern "C" int __wrap_wgetch(WINDOW *win) {
    if (feed.isReading) {
        if (feed.at >= feed.end)
            return ERR; // the input has run out: the terminal is gone
        const int byte = feed.at == feed.escapeAt ? keyEscape : feed.data[feed.at];
        ++feed.at;
        ungetch(isSaveKey(byte) ? 'S' : byte);
    }
    return __real_wgetch(win);
}

// Input: window height, window width, text length (in fours), fill (0: the
// text as given; otherwise the text repeated to fillLength bytes), that
// many text bytes (cut at a NUL, as a load would), then one byte per key; a
// resize key is followed by two bytes for the new size.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < headerBytes)
        return 0;
    // As the program runs: a UTF-8 locale, where characters are whole sequences.
    static const bool utf8 = std::setlocale(LC_CTYPE, "C.UTF-8") != nullptr;
    (void)utf8;
    openDummyScreen(screenRows, screenCols);
    const int height = 3 + data[0] % (screenRows - 8);
    const int width = 3 + data[1] % (screenCols - 8);
    const size_t textSize = std::min<size_t>(data[2] * 4u, size - headerBytes);
    const uint8_t *given = data + headerBytes;
    Editor ed;
    const void *nul = std::memchr(given, 0, textSize);
    const size_t kept =
        nul != nullptr ? static_cast<size_t>(static_cast<const uint8_t *>(nul) - given) : textSize;
    if (data[3] == 0)
        std::memcpy(ed.textBuffer.get(), given, kept);
    else
        fillText(ed.textBuffer.get(), given, kept, fillLength(data[3]));
    noteTextSize(ed);
    ed.editWin.reset(newwin(height, width, 5, 5));
    if (!ed.editWin)
        std::abort();
    keypad(ed.editWin.get(), TRUE);
    getmaxyx(ed.editWin.get(), ed.editHeight, ed.editWidth);
    size_t reached = checkedLength(ed.textBuffer.get());
    const size_t end = std::min(size, headerBytes + textSize + maxKeyBytes);
    WindowHandle fresh;
    TextModel model;
    model.texts.push_back(textOf(ed));
    for (size_t i = headerBytes + textSize; i < end && !isEditorDone(ed); ++i) {
        drawCheckedPass(ed, fresh);
        const size_t changesBefore = changesDone(ed.history);
        const int key = keyFor(data[i]);
        if (key == KEY_RESIZE)
            i = resizeScreen(ed, data, i, end);
        else if (key == keyEscape)
            handleKey(ed, readAfterEscape(ed.editWin.get(), data, i, end));
        else if (key == findKey)
            findChecked(ed, data, i, end);
        else if (key == replaceKey)
            replaceFromInput(ed, data, i, end);
        else
            handleKey(ed, key);
        reached = checkKeyInvariants(ed, reached);
        checkCursor(ed);
        followModel(model, ed, changesBefore);
    }
    checkUndoAll(ed, model);
    reached = checkKeyInvariants(ed, reached);
    checkWholeTail(ed);
    return 0;
}
