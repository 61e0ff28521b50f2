// The editor: one editor run over one file in a fixed 1 MiB text buffer,
// its display with the wrapping rule and screen probes, and the modal
// save-location prompt that the browser borrows for new file names.

#include "texted.h"

#include <curses.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

#include "display.h"
#include "editorstate.h"
#include "geometry.h"
#include "keys.h"
#include "screensize.h"

namespace {

constexpr const char *helpRow =
    "^S - Save | ^C - Quit | <Page Down> - Scroll Down | <Page Up> - Scroll Up";
constexpr int helpRowLine = 2;  // stdscr row of the editor help row
constexpr int helpRowStart = 5; // its first column
constexpr int statusLine = 1;   // stdscr row of the position status
constexpr int probeLine = 3;    // stdscr row of the probe byte

void repaintEditor(void *editor);

// The byte at offset i of a text buffer, NUL outside it. Every byte after
// the terminator is NUL, so this is the text's byte or NUL for any offset.
char byteAt(const char *text, int64_t i) {
    return i >= 0 && i < textCapacity ? text[i] : '\0';
}

// The text holds its capacity: one byte less than the buffer, for the terminator.
bool isTextFull(int size) {
    return size >= textCapacity - 1;
}

// Width of a display line: the text area's columns.
int runWidth(const Editor &ed) {
    return ed.editWidth - 2;
}

int lastTextRow(const Editor &ed) {
    return ed.editHeight - 2;
}

// Walks textPos along the row to its newline or its last column, then past
// it, as Down and Page Down do; bytes beyond the text read as NUL.
void walkToNextRow(Editor &ed) {
    while (byteAt(ed.textBuffer.get(), ed.textPos) != '\n' && ed.cursorCol < runWidth(ed)) {
        ++ed.textPos;
        ++ed.cursorCol;
    }
    ++ed.textPos;
    ed.cursorCol = 1;
}

// Down: from the start of a row to the start of the next one.
void moveDown(Editor &ed) {
    if (ed.cursorCol != 1)
        return;
    const int f = findLastChar(ed.editWin.get(), ed.cursorRow, ed.editWidth);
    if (byteAt(ed.textBuffer.get(), int64_t{ed.textPos} + f) == '\0')
        return;
    if (ed.cursorRow >= lastTextRow(ed))
        return;
    walkToNextRow(ed);
    ++ed.cursorRow;
}

// How far back Up steps from the start of a row, found by the backward
// search over at most one row's width.
int upStep(const Editor &ed, int f) {
    const char *text = ed.textBuffer.get();
    bool metNewline = false;
    int u = 0;
    for (int d = 1; d < ed.editWidth; ++d) {
        if (d == ed.editWidth - 1)
            return ed.editWidth - 1;
        if (d == ed.textPos)
            return ed.textPos + 1;
        if (d == f)
            return f;
        if (byteAt(text, ed.textPos - d) == '\n') {
            u = d <= 2 ? d : d - 1;
            if (metNewline)
                return u;
            metNewline = true;
        }
    }
    return u;
}

// Up: from the start of a row to the start of the row above.
void moveUp(Editor &ed) {
    if (ed.cursorRow <= 1 || ed.cursorCol != 1 || ed.textPos == 0)
        return;
    const int f = findLastChar(ed.editWin.get(), ed.cursorRow - 1, ed.editWidth);
    if (ed.textPos - f < 0 || byteAt(ed.textBuffer.get(), ed.textPos - f) == '\0')
        return;
    ed.textPos -= upStep(ed, f) - 1;
    --ed.cursorRow;
}

// Column just after the end of the row above, spaces and newlines included,
// taken with textPos already on the byte before the row's start.
int endOfRowAbove(const Editor &ed) {
    return findLastChar(ed.editWin.get(), ed.cursorRow, ed.editWidth) +
           charToNewLine(ed.textBuffer.get(), ed.textPos);
}

void moveLeft(Editor &ed) {
    if (ed.cursorCol > 1) {
        --ed.cursorCol;
        --ed.textPos;
    } else if (ed.cursorCol == 1 && ed.cursorRow > 1) {
        --ed.textPos;
        --ed.cursorRow;
        ed.cursorCol = endOfRowAbove(ed);
        if (ed.cursorCol == 2)
            ed.cursorCol = 1;
    }
}

void moveRight(Editor &ed) {
    const char byte = byteAt(ed.textBuffer.get(), ed.textPos);
    if (byte == '\0')
        return;
    if (byte == '\n' || ed.cursorCol >= runWidth(ed)) {
        ed.cursorCol = 1;
        ++ed.cursorRow;
    } else {
        ++ed.cursorCol;
    }
    ++ed.textPos;
}

void moveHome(Editor &ed) {
    ed.textPos -= ed.cursorCol - 1;
    ed.cursorCol = 1;
}

// Backspace: removes the byte before textPos, joining lines at a row start.
void eraseBefore(Editor &ed) {
    if (ed.cursorCol > 1) {
        --ed.cursorCol;
        --ed.textPos;
        shiftElementsDown(ed.textBuffer.get(), ed.textSize, ed.textPos);
    } else if (ed.cursorCol == 1 && ed.cursorRow > 1) {
        --ed.textPos;
        --ed.cursorRow;
        ed.cursorCol = endOfRowAbove(ed);
        shiftElementsDown(ed.textBuffer.get(), ed.textSize, ed.textPos);
    }
}

// Delete: removes the byte at textPos while something visible follows.
void eraseAt(Editor &ed) {
    if (isLastChar(ed.editWin.get(), ed.cursorRow, ed.cursorCol, ed.editWidth))
        return;
    shiftElementsDown(ed.textBuffer.get(), ed.textSize, ed.textPos);
}

void scrollDown(Editor &ed) {
    if (ed.cursorRow > 1) {
        ++ed.topLine;
        --ed.cursorRow;
    } else if (ed.cursorCol == 1) {
        ++ed.topLine;
        walkToNextRow(ed);
    }
}

void scrollUp(Editor &ed) {
    if (ed.cursorRow >= lastTextRow(ed) && ed.cursorCol == 1 && ed.cursorRow > 1) {
        ed.textPos -= findLastChar(ed.editWin.get(), ed.cursorRow - 1, ed.editWidth);
        --ed.cursorRow;
    }
    if (ed.topLine > 0) {
        ed.cursorCol = 1;
        --ed.topLine;
        ++ed.cursorRow;
    }
}

// Stores byte at textPos in a gap opened there (at the end, in the
// terminator's place). The caller has made sure the text is not full.
void putByte(Editor &ed, char byte) {
    shiftElementsUp(ed.textBuffer.get(), ed.textSize, ed.textPos);
    ed.textBuffer[ed.textPos] = byte;
    ++ed.textPos;
}

// Enter: a new line below, refused on the last text row.
void breakLine(Editor &ed) {
    if (ed.cursorRow >= lastTextRow(ed) || isTextFull(ed.textSize))
        return;
    ++ed.cursorRow;
    putByte(ed, '\n');
    ed.cursorCol = 1;
}

// Any other key types its byte; curses' codes for keys that the editor
// does not use (End, Insert, the function keys ...) type nothing.
void insertKey(Editor &ed, int key) {
    if (!isTypedCode(key) || isTextFull(ed.textSize))
        return;
    putByte(ed, static_cast<char>(key));
    if (ed.cursorCol < ed.editWidth - 1) {
        ++ed.cursorCol;
    } else {
        ed.cursorCol = 2;
        ++ed.cursorRow;
    }
}

// Ctrl-S: asks for a name and saves there; a cancel or a failed save goes
// back to editing with everything as it was.
void saveToChosenName(Editor &ed) {
    const char *name =
        getSaveLoc(ed.editWidth, ed.editHeight, ed.path, Backdrop{repaintEditor, &ed});
    if (name == cancelMarker) {
        ed.editKey = idleKey;
        return;
    }
    const std::unique_ptr<const char[]> owned(name);
    if (!saveText(ed.textBuffer.get(), name, ed.heldShort)) {
        ed.editKey = idleKey;
        return;
    }
    if (wmove(stdscr, statusLine, 1) != ERR)
        drawFitted(stdscr, name, std::strlen(name), ed.screenWidth - 1);
}

// Keeps textPos from 0 to the length of the text after a key's arithmetic.
void keepTextPosInText(Editor &ed) {
    if (ed.textPos < 0)
        ed.textPos = 0;
    else if (ed.textPos > ed.textSize)
        ed.textPos = ed.textSize;
}

void writeStatusRows(const Editor &ed, char probe) {
    wmove(stdscr, statusLine, 1);
    wclrtoeol(stdscr);
    mvwprintw(stdscr, statusLine, 1, "%d,%d", ed.cursorRow, ed.cursorCol);
    // Drawn as the text is: a newline clears the row, NUL leaves it.
    if (probe == '\n' && wmove(stdscr, probeLine, 1) != ERR)
        wclrtoeol(stdscr);
    else if (probe != '\0')
        drawByteCells(stdscr, probeLine, 1, &probe, 1);
}

bool isScreenBigEnough() {
    if (stdscr == nullptr)
        return false;
    int rows = 0;
    int cols = 0;
    getmaxyx(stdscr, rows, cols);
    return rows >= minEditorRows && cols >= minEditorCols;
}

// The help row on stdscr, cut at the screen's edge rather than wrapped onto
// the rows below.
void drawEditorHelpRow(const Editor &ed) {
    if (wmove(stdscr, helpRowLine, helpRowStart) != ERR)
        waddnstr(stdscr, helpRow, ed.screenWidth - helpRowStart);
}

// Puts the cursor on textPos's cell by the wrapping rule, with topLine
// moved as little from where it was as shows that cell's display line.
void placeCursorOnTextPos(Editor &ed) {
    const char *text = ed.textBuffer.get();
    const TextCell at = cellOfPos(text, ed.textPos, std::max(1, runWidth(ed)));
    const int rows = std::max(1, lastTextRow(ed));
    if (at.line < ed.topLine)
        ed.topLine = at.line;
    else if (at.line > ed.topLine + rows - 1)
        ed.topLine = at.line - rows + 1;
    // The empty line after a final newline starts no display line that
    // the drawing can begin at: show it one row down instead.
    while (ed.topLine > 0 && displayLineStart(text, ed.topLine, ed.editWidth) == 0 &&
           at.line - ed.topLine + 1 < rows)
        --ed.topLine;
    ed.cursorRow = at.line - ed.topLine + 1;
    ed.cursorCol = at.col;
}

// Lays the editor out again at the terminal's present size: the screen
// behind repainted by the caller's procedure, a new window where the frame
// now lies, the help row, the cursor on textPos's cell and the status rows
// for it. Staged only; the next pass draws the text.
void layOutEditor(Editor &ed) {
    if (ed.behind.repaint != nullptr)
        ed.behind.repaint(ed.behind.state);
    getmaxyx(stdscr, ed.screenHeight, ed.screenWidth);
    WINDOW *win =
        newwin(frameRows(ed.screenHeight), frameCols(ed.screenWidth), frameTop, frameLeft);
    if (win != nullptr) {
        ed.editWin.reset(win);
        keypad(win, TRUE); // arrow, Home, Delete and page keys as single codes
    }
    getmaxyx(ed.editWin.get(), ed.editHeight, ed.editWidth);
    drawEditorHelpRow(ed);
    placeCursorOnTextPos(ed);
    // For the cursor as placed now, not as it was.
    writeStatusRows(
        ed, findWindowTop(ed.textBuffer.get(), ed.textSize, ed.topLine, ed.editWidth).probe);
    // The terminal's contents after a change of size are unknown.
    clearok(curscr, TRUE);
}

// A new terminal size: keys are discarded while it is too small; a lost
// terminal leaves as on Ctrl-C, with the changed text kept as it would be
// at any size. A signal that leaves the size as it was changes nothing.
void followScreenSize(Editor &ed) {
    if (isSizeUnchanged(ed.screenHeight, ed.screenWidth))
        return;
    if (waitWhileTooSmall(false) == SmallWait::gone) {
        ed.terminalGone = true;
        ed.editKey = keyCtrlC;
        return;
    }
    layOutEditor(ed);
}

// The next key. A resize signal at the size the editor is laid out for is
// none: the status rows, which tell the cursor one key late, stay too.
int readEditorKey(const Editor &ed) {
    for (;;) {
        const int key = readTypedKey(ed.editWin.get()); // a new size makes a new window
        if (key != keyResize || !isSizeUnchanged(ed.screenHeight, ed.screenWidth))
            return key;
    }
}

// The editor as the screen behind the save prompt: laid out, drawn and staged.
void repaintEditor(void *editor) {
    Editor &ed = *static_cast<Editor *>(editor);
    layOutEditor(ed);
    drawPass(ed);
    wnoutrefresh(stdscr);
    wnoutrefresh(ed.editWin.get());
}

// With the terminal gone no save can be asked for: text that differs from
// what was loaded is kept in a recovery file instead.
void keepChangedText(const Editor &ed) {
    const std::string_view text(ed.textBuffer.get());
    if (text != ed.loadedText)
        writeRecoveryFile(ed.path, text);
}

// The editor's modes: the browser's screen stays; keys arrive uninterpreted.
void enterEditorModes() {
    initscr(); // keeps the screen that is already set up
    noecho();
    raw(); // Ctrl-C and Ctrl-S arrive as keys, not as signals
}

} // namespace

int textLength(const char *buffer) {
    return static_cast<int>(std::strlen(buffer));
}

void noteTextSize(Editor &ed) {
    ed.textSize = textLength(ed.textBuffer.get());
}

// Both shifts move only the bytes after pos: the tail past the terminator
// is all NUL and stays so, and the length is kept, not searched for.
void shiftElementsUp(char *buffer, int &size, int pos) {
    if (pos < 0 || pos > size || isTextFull(size))
        return;
    std::memmove(buffer + pos + 1, buffer + pos, static_cast<size_t>(size - pos));
    buffer[pos] = '\0';
    ++size;
}

void shiftElementsDown(char *buffer, int &size, int pos) {
    if (pos < 0 || pos >= size)
        return;
    std::memmove(buffer + pos, buffer + pos + 1, static_cast<size_t>(size - pos - 1));
    buffer[--size] = '\0';
}

bool loadText(Editor &ed, const char *path) {
    char *text = ed.textBuffer.get();
    const LoadResult got = readFileStart(path, text, textCapacity - 1);
    bool whole = got.whole;
    // A NUL ends the text; what follows it is cleared so the tail stays NUL.
    if (void *nul = std::memchr(text, '\0', static_cast<size_t>(got.length))) {
        char *end = static_cast<char *>(nul);
        std::memset(end, 0, static_cast<size_t>(text + got.length - end));
        whole = false;
    }
    // Also a file that exists but could not be opened: saving over it
    // would lose what was never read.
    if (got.file.known && !whole)
        ed.heldShort = got.file;
    noteTextSize(ed);
    return got.opened;
}

bool saveText(const char *buffer, const char *path, const FileId &keep) {
    const std::string_view text(buffer, std::strlen(buffer));
    const bool endsLine = !text.empty() && text.back() == '\n';
    return saveFileSafely(path, text, endsLine ? "" : "\n", keep);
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

// A walk over the text's lines to the one in which display line topLine starts.
struct LineWalk {
    int64_t width = 1;   // columns of a display line
    int64_t topLine = 0; // the display line looked for
    int64_t lines = 0;   // display lines of the lines passed
    int newlines = 0;    // newlines passed
    int last = -1;       // where the last of them is
    bool found = false;  // start holds the display line's first byte
    int start = 0;
};

// Passes the line that ends at the newline at end; true when display line
// topLine starts in it. A line of run bytes and its newline takes
// run / width + 1 display lines.
bool passLine(LineWalk &w, int end) {
    const int from = w.last + 1;
    const int64_t run = end - from;
    const int64_t here = run < w.width ? 1 : run / w.width + 1;
    if (w.lines + here > w.topLine) {
        w.start = static_cast<int>(from + (w.topLine - w.lines) * w.width);
        w.found = true;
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
    const int64_t run = at + std::countr_zero(mask) - w.last - 1;
    const int64_t firstLines = run < w.width ? 1 : run / w.width + 1;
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

} // namespace

WindowTop findWindowTop(const char *text, int size, int topLine, int editWidth) {
    WindowTop top;
    int probeFrom = 0;
    if (topLine > 0) {
        LineWalk w;
        w.width = std::max(1, editWidth - 2);
        w.topLine = topLine;
        int at = 0;
        for (; !w.found && at + maskBytes <= size; at += maskBytes)
            passChunk(w, at, newlineMask(text + at));
        for (; !w.found && at < size; ++at) {
            if (text[at] == '\n')
                passLine(w, at);
        }
        if (!w.found) { // in the last line, which has no newline, or nowhere
            const int from = w.last + 1;
            const int64_t wanted = (topLine - w.lines) * w.width;
            w.start = wanted < size - from ? static_cast<int>(from + wanted) : 0;
        }
        top.start = w.start;
        // The probe counts newlines, not display lines: on to the topLine-th.
        const int nth = w.newlines == topLine
                            ? w.last
                            : nthNewline(text, size, w.last + 1, topLine - w.newlines);
        if (nth >= 0 && nth + 1 < size)
            probeFrom = nth + 1;
    }
    const int next = nthNewline(text, size, probeFrom + 1, 1);
    top.probe = next >= 0 && next + 1 < size ? text[next + 1] : '\0';
    return top;
}

char findCharInArray(const char *text, int line, int column, int topLine) {
    int64_t start = 0;
    if (topLine > 0) {
        int64_t newline = -1;
        int seen = 0;
        for (; seen < topLine; ++seen) {
            const char *next = std::strchr(text + newline + 1, '\n');
            if (next == nullptr)
                break;
            newline = next - text;
        }
        if (seen == topLine && text[newline + 1] != '\0')
            start = newline + 1;
    }
    int64_t at = start;
    for (int met = 0; met < line - 1; ++met) {
        const char *next = std::strchr(text + std::min<int64_t>(at + 1, textCapacity - 1), '\n');
        if (next == nullptr)
            return '\0';
        at = next - text;
    }
    return byteAt(text, at + column);
}

int findLastChar(WINDOW *win, int row, int width) {
    for (int j = width - 1; j >= 1; --j) {
        if (wmove(win, row, j) == ERR || winch(win) != ' ')
            return j + 1;
    }
    return 0;
}

bool isLastChar(WINDOW *win, int row, int column, int width) {
    for (int j = column; j < width - 1; ++j) {
        if (wmove(win, row, j) == ERR || winch(win) != ' ')
            return false;
    }
    return true;
}

int charToNewLine(const char *text, int pos) {
    int count = 0;
    while (pos >= 0 && pos < textCapacity && (text[pos] == ' ' || text[pos] == '\n')) {
        ++count;
        --pos;
    }
    return count - 1;
}

void printFromIndex(WINDOW *win, const char *text, int start, int cursorRow, int cursorCol,
                    int topLine) {
    // Erased, not cleared: a clear would make the update repaint every cell.
    // Only stdscr is staged here: the window's blank state would be staged
    // over by the key read's refresh before the terminal sees it.
    werase(win);
    wnoutrefresh(stdscr);
    int height = 0;
    int width = 0;
    getmaxyx(win, height, width);
    // One display line per row: up to width - 2 bytes, a newline ending it
    // early; each byte in its own cell.
    const int lineBytes = std::max(width - 2, 1);
    int row = 1;
    for (const char *p = text + start; *p != '\0' && row < height - 1;) {
        int n = 0;
        while (n < lineBytes && p[n] != '\0' && p[n] != '\n')
            ++n;
        drawByteCells(win, row, 1, p, n);
        p += n;
        if (n < lineBytes && *p == '\n') {
            // As the byte itself would be drawn: it clears the row's rest.
            if (wmove(win, row, 1 + n) != ERR)
                waddch(win, '\n');
            ++p;
            ++row;
        } else if (n == lineBytes) {
            ++row;
            wmove(win, row, 1);
        }
    }
    // Staged only: the key read's refresh updates the terminal once.
    wnoutrefresh(stdscr);
    if (topLine == 0)
        wmove(win, cursorRow + 1, cursorCol);
    else
        wmove(win, topLine, cursorCol);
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

bool openEditorWindow(Editor &ed) {
    getmaxyx(stdscr, ed.screenHeight, ed.screenWidth);
    drawEditorHelpRow(ed);
    ed.editWin.reset(
        newwin(frameRows(ed.screenHeight), frameCols(ed.screenWidth), frameTop, frameLeft));
    if (!ed.editWin)
        return false;
    keypad(ed.editWin.get(), TRUE); // arrow, Home, Delete and page keys as single codes
    getmaxyx(ed.editWin.get(), ed.editHeight, ed.editWidth);
    wrefresh(stdscr);
    wrefresh(ed.editWin.get());
    wmove(ed.editWin.get(), 1, 1);
    ed.editKey = idleKey;
    ed.textPos = 0;
    ed.topLine = 0;
    return true;
}

void drawPass(Editor &ed) {
    WINDOW *win = ed.editWin.get();
    const char *text = ed.textBuffer.get();
    const WindowTop top = findWindowTop(text, ed.textSize, ed.topLine, ed.editWidth);
    printFromIndex(win, text, top.start, ed.cursorRow, ed.cursorCol, ed.topLine);
    writeStatusRows(ed, top.probe);
    wmove(win, ed.cursorRow, ed.cursorCol);
}

void handleKey(Editor &ed, int key) {
    ed.editKey = key;
    switch (key) {
    case keyDown: moveDown(ed); break;
    case keyUp: moveUp(ed); break;
    case keyLeft: moveLeft(ed); break;
    case keyRight: moveRight(ed); break;
    case keyHome: moveHome(ed); break;
    case keyCtrlG:
    case keyCtrlH:
    case keyDel:
    case keyBackspace: eraseBefore(ed); break;
    case keyDelete: eraseAt(ed); break;
    case keyPageDown: scrollDown(ed); break;
    case keyPageUp: scrollUp(ed); break;
    case keyEnter:
    case keyPadEnter: breakLine(ed); break;
    case keyCtrlS: saveToChosenName(ed); break;
    case keyCtrlC: break;
    case keyGone: // no key will come: leave as on Ctrl-C
        ed.terminalGone = true;
        ed.editKey = keyCtrlC;
        break;
    case keyResize: followScreenSize(ed); break;
    default: insertKey(ed, key); break;
    }
    keepTextPosInText(ed);
}

bool isEditorDone(const Editor &ed) {
    return ed.editKey == keyCtrlS || ed.editKey == keyCtrlC;
}

void run(const char *path, Backdrop behind) {
    if (!isScreenBigEnough())
        return;
    Editor ed;
    ed.path = path != nullptr ? path : "";
    ed.behind = behind;
    enterEditorModes();
    if (openEditorWindow(ed)) {
        WINDOW *win = ed.editWin.get();
        if (loadText(ed, ed.path))
            printFromIndex(win, ed.textBuffer.get(), 0, 1, 1, 0);
        ed.loadedText = ed.textBuffer.get();
        wmove(win, ed.cursorRow, ed.cursorCol);
        while (!isEditorDone(ed)) {
            drawPass(ed);
            handleKey(ed, readEditorKey(ed));
        }
    }
    if (ed.terminalGone)
        keepChangedText(ed);
    endwin();
    endOnCaughtSignal();
}

// ---- The save-location prompt ----

namespace {

constexpr int promptRows = 8;        // height of the prompt window
constexpr int promptCols = 40;       // width of the prompt window
constexpr int fieldRow = 3;          // prompt row of the input field
constexpr int fieldCol = 2;          // prompt column of the field's first byte
constexpr int fieldCells = 36;       // cells the field shows; the cursor may stand after them
constexpr int lineRow = 4;           // prompt row of the line under the field
constexpr int promptCapacity = 4096; // bytes of the field's text with its terminator
constexpr const char *saveTitle = "Save to?";

enum class PromptEnd { open, confirmed, cancelled };

struct Prompt {
    int screenRows = 0; // the screen's size the box was placed for
    int screenCols = 0;
    WindowHandle win;   // the prompt window
    WindowHandle field; // its field cells, row 3 from column 2; deleted before win
    std::unique_ptr<char[]> text{new char[promptCapacity]()}; // the field's text
    int length = 0;                                           // bytes in the field
    const char *title = saveTitle;                            // the text above the field
};

// Places the window where the caller's size puts it, moved to fit on the
// screen; false when the screen cannot hold it.
bool openPrompt(Prompt &p, int width, int height) {
    int rows = 0;
    int cols = 0;
    getmaxyx(stdscr, rows, cols);
    if (rows < promptRows || cols < promptCols)
        return false;
    p.screenRows = rows;
    p.screenCols = cols;
    const int top = std::clamp(height / 2 - 4, 0, rows - promptRows);
    const int left = std::clamp(width / 2 - 20, 0, cols - promptCols);
    p.win.reset(newwin(promptRows, promptCols, top, left));
    if (!p.win)
        return false;
    // Drawing into the field alone cannot spill onto the border or the line.
    p.field.reset(derwin(p.win.get(), 1, fieldCells, fieldRow, fieldCol));
    // Keys as single codes, so that none of a sequence's bytes is typed.
    keypad(p.win.get(), TRUE);
    return p.field != nullptr;
}

void drawPromptTitleAndLine(const Prompt &p) {
    WINDOW *win = p.win.get();
    if (wmove(win, 1, 1) != ERR)
        waddnstr(win, p.title, -1);
    if (wmove(win, lineRow, fieldCol) != ERR)
        whline(win, 0, fieldCells);
    wmove(win, fieldRow, fieldCol);
}

void drawPromptFrame(const Prompt &p) {
    WINDOW *win = p.win.get();
    wborder(win, 0, 0, 0, 0, 0, 0, 0, 0);
    wrefresh(stdscr);
    wrefresh(win);
    drawPromptTitleAndLine(p);
}

// Shows the field's last bytes, so the cursor after them stays inside.
void drawField(const Prompt &p) {
    WINDOW *field = p.field.get();
    werase(field);
    const int shown = std::min(p.length, fieldCells);
    drawByteCells(field, 0, 0, p.text.get() + p.length - shown, shown);
    wsyncup(field);
    wmove(p.win.get(), fieldRow, fieldCol + shown);
}

void prefillField(Prompt &p, const char *initialText) {
    if (std::strcmp(initialText, cancelMarker) == 0)
        return;
    const size_t length = strnlen(initialText, promptCapacity - 1);
    std::memcpy(p.text.get(), initialText, length);
    p.length = static_cast<int>(length);
}

// A byte the full field cannot take is refused with the bell, so that the
// Backspaces meant for it are not spent on the text before it unawares.
void appendByte(Prompt &p, unsigned char byte) {
    if (p.length >= promptCapacity - 1) {
        beep();
        return;
    }
    p.text[p.length++] = static_cast<char>(byte);
}

void eraseLastByte(Prompt &p) {
    if (p.length > 0)
        p.text[--p.length] = '\0';
}

PromptEnd handlePromptKey(Prompt &p, int key) {
    switch (key) {
    case keyEnter:
    case keyPadEnter: return PromptEnd::confirmed;
    case keyCtrlC:
    case keyEscape:
    case keyGone: return PromptEnd::cancelled;
    case keyDel:
    case keyBackspace: eraseLastByte(p); break;
    default:
        if (!isTypedCode(key))
            return PromptEnd::open; // curses' codes for other keys type nothing
        appendByte(p, static_cast<unsigned char>(key));
        break;
    }
    drawField(p);
    wrefresh(stdscr);
    wrefresh(p.win.get());
    return PromptEnd::open;
}

// A new terminal size: keys are discarded while it is too small; then the
// caller's screen is repainted behind and the box placed again for the
// frame's size on the new screen, the typed text kept. The key read's
// refresh brings it all to the terminal in one update. A signal that leaves
// the size as it was changes nothing.
PromptEnd followPromptSize(Prompt &p, const Backdrop &behind) {
    if (isSizeUnchanged(p.screenRows, p.screenCols))
        return PromptEnd::open;
    if (waitWhileTooSmall(false) == SmallWait::gone)
        return PromptEnd::cancelled;
    if (behind.repaint != nullptr)
        behind.repaint(behind.state);
    int rows = 0;
    int cols = 0;
    getmaxyx(stdscr, rows, cols);
    p.field.reset(); // a window with a subwindow left cannot be deleted
    p.win.reset();
    if (!openPrompt(p, frameCols(cols), frameRows(rows)))
        return PromptEnd::cancelled;
    wborder(p.win.get(), 0, 0, 0, 0, 0, 0, 0, 0);
    drawPromptTitleAndLine(p);
    drawField(p);
    clearok(curscr, TRUE);
    wnoutrefresh(stdscr);
    return PromptEnd::open;
}

// Blanks the prompt's area; the caller draws over it. Not on a screen too
// small, as the terminal left when it went away during the wait: the box
// may lie past its edge, and curses would copy it outside the screen's rows.
void closePrompt(const Prompt &p) {
    if (isScreenTooSmall())
        return;
    wclear(p.win.get());
    wrefresh(stdscr);
    wrefresh(p.win.get());
}

} // namespace

namespace {

const char *askInPrompt(const char *title, int width, int height, const char *initialText,
                        const Backdrop &behind) {
    Prompt p;
    p.title = title;
    if (!openPrompt(p, width, height))
        return cancelMarker;
    drawPromptFrame(p);
    raw(); // Ctrl-C arrives as a key that cancels
    prefillField(p, initialText != nullptr ? initialText : cancelMarker);
    drawField(p);
    PromptEnd end = PromptEnd::open;
    while (end == PromptEnd::open) {
        const int key = readCommandKey(p.win.get());
        end = key == keyResize ? followPromptSize(p, behind) : handlePromptKey(p, key);
    }
    closePrompt(p);
    if (end == PromptEnd::cancelled)
        return cancelMarker;
    p.text[p.length] = '\0';
    return p.text.release();
}

} // namespace

const char *getSaveLoc(int width, int height, const char *initialText, Backdrop behind) {
    return askInPrompt(saveTitle, width, height, initialText, behind);
}

const char *askLine(const char *title, int width, int height, Backdrop behind) {
    return askInPrompt(title, width, height, cancelMarker, behind);
}
