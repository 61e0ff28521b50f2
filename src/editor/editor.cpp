// The editor: one editor run over one file in a fixed 1 MiB text buffer,
// its keys, its drawing with the wrapping rule and its screen probes.

#include "editor/editor.h"

#include <curses.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>

#include "editor/cursorkeys.h"
#include "editor/editfind.h"
#include "editor/editsave.h"
#include "editor/selection.h"
#include "editor/state.h"
#include "editor/textedit.h"
#include "files/save.h"
#include "terminal/display.h"
#include "terminal/geometry.h"
#include "terminal/helpbox.h"
#include "terminal/keys.h"
#include "terminal/notice.h"
#include "terminal/screen.h"
#include "terminal/screensize.h"

namespace {

constexpr const char *helpRow =
    "^S - Save | ^C - Quit | <Page Down> - Scroll Down | <Page Up> - Scroll Up";
constexpr int helpRowLine = 2;  // stdscr row of the editor help row
constexpr int helpRowStart = 5; // its first column
constexpr int probeLine = 3;    // stdscr row of the probe byte

// Passes keep the window's top, the probe byte's place and the rows drawn
// from one to the next; a build that draws every pass from scratch, to
// compare screens with, keeps none.
#if defined(DIRPAD_FRESH_PASSES)
constexpr bool keepsPassState = false;
#else
constexpr bool keepsPassState = true;
#endif

// Stores byte at textPos in a gap opened there (at the end, in the
// terminator's place). The caller has made sure the text is not full.
void putByte(Editor &ed, char byte) {
    if (insertText(ed, ed.textPos, &byte, 1))
        ++ed.textPos;
}

// Enter: a new line at the cursor (on the last row the text scrolls).
void breakLine(Editor &ed) {
    if (!isTextFull(ed.textSize))
        putByte(ed, '\n');
}

// Any other key types its byte; curses' codes for keys that the editor
// does not use (Insert, the function keys ...) type nothing.
void insertKey(Editor &ed, int key) {
    if (!isTypedCode(key) || isTextFull(ed.textSize))
        return;
    noteTyping(ed.history);
    putByte(ed, static_cast<char>(key));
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
    clearHelpRows(); // nothing of the browser's longer rows stays beside it
    if (wmove(stdscr, helpRowLine, helpRowStart) != ERR)
        waddnstr(stdscr, helpRow, ed.screenWidth - helpRowStart);
}

// A new window where the frame lies at the screen's present size, keypad
// mode on; false, the old window kept, when curses cannot create it.
bool makeEditorWindow(Editor &ed) {
    getmaxyx(stdscr, ed.screenHeight, ed.screenWidth);
    WINDOW *win =
        newwin(frameRows(ed.screenHeight), frameCols(ed.screenWidth), frameTop, frameLeft);
    if (win == nullptr)
        return false;
    ed.editWin.reset(win);
    keypad(win, TRUE); // arrow, Home, Delete and page keys as single codes
    getmaxyx(win, ed.editHeight, ed.editWidth);
    dropRowCache(ed); // nothing of a new window is drawn yet
    return true;
}

// No key will come: the run leaves as on Ctrl-C.
void endForGoneTerminal(Editor &ed) {
    ed.terminalGone = true;
    ed.editKey = keyCtrlC;
}

// Lays the editor out again at the terminal's present size: the screen
// behind drawn again when there is one, a new window where the frame now
// lies, the help row, the cursor on textPos's cell and the status rows for
// it. Staged only; the next pass draws the text. When the window cannot be
// created the run ends.
void layOutEditor(Editor &ed) {
    if (ed.behind != nullptr)
        drawBehind(*ed.behind);
    if (!makeEditorWindow(ed)) {
        endForLostWindow(ed);
        return;
    }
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
        endForGoneTerminal(ed);
        return;
    }
    layOutEditor(ed);
}

// The next key; the terminal is updated first unless further keys are
// waiting already. A resize signal at the size the editor is laid out for
// is none: the status rows, which tell the cursor one key late, stay too.
int readEditorKey(const Editor &ed) {
    for (;;) {
        // A new size makes a new window.
        // A lone Esc drops the mark; Alt-6 copies.
        const int key = readKeyInBurst(ed.editWin.get(), ed.keyPad.get(), true, true);
        if (key != keyResize || !isSizeUnchanged(ed.screenHeight, ed.screenWidth))
            return key;
    }
}

// With the terminal gone or no window to edit in, no save can be asked
// for: text that differs from what was loaded is kept in a recovery file
// instead. False when the text is unchanged, so there is nothing to tell.
bool keepChangedText(const Editor &ed, RecoveryPlace &where) {
    const std::string_view text(ed.textBuffer.get());
    if (text == ed.loadedText)
        return false;
    writeRecoveryFile(ed.path, text, &where);
    return true;
}

// Tells on stderr, once curses has left the terminal, where the changed
// text went, or that it could not be kept and why; paths escaped, as every
// message writes them.
void reportKeptText(const Editor &ed, const RecoveryPlace &where) {
    std::fputs("dirpad: the changed text of ", stderr);
    writeEscaped(stderr, ed.path);
    if (where.path[0] != '\0') {
        std::fputs(" is kept in ", stderr);
        writeEscaped(stderr, where.path);
    } else {
        std::fprintf(stderr, " could not be kept: beside it: %s",
                     where.besideWhy[0] != '\0' ? where.besideWhy : "refused");
        if (where.homeWhy[0] != '\0')
            std::fprintf(stderr, "; in the home directory: %s", where.homeWhy);
    }
    std::fputc('\n', stderr);
}

// True when the key types a byte (Enter's among them) into a full text,
// which refuses it and changes nothing.
bool isRefusedAsFull(const Editor &ed, int key) {
    if (!isTextFull(ed.textSize) || !isTypedCode(key))
        return false;
    switch (key) {
    case keyCtrlC:
    case keyCtrlG:
    case keyCtrlH:
    case keyCtrlS:
    case keyCtrlO:
    case keyCtrlQ:
    case keyCtrlF:
    case keyCtrlK:
    case keyCtrlL:
    case keyCtrlR:
    case keyCtrlT:
    case keyCtrlU:
    case keyCtrlY:
    case keyCtrlZ:
    case keyCtrlCaret:
    case keyDel: return false;
    default: return true;
    }
}

// The editor's modes: the browser's screen stays; keys arrive uninterpreted.
void enterEditorModes() {
    initscr(); // keeps the screen that is already set up
    shortenEscapeDelay();
    noecho();
    raw(); // Ctrl-C and Ctrl-S arrive as keys, not as signals
}

} // namespace

void endForLostWindow(Editor &ed) {
    ed.windowLost = true;
    ed.editKey = keyCtrlC;
}

void repaintEditor(Editor &ed) {
    layOutEditor(ed);
    if (ed.windowLost)
        return;
    drawPass(ed);
    wnoutrefresh(stdscr);
    wnoutrefresh(ed.editWin.get());
}

int findLastChar(WINDOW *win, int row, int width) {
    for (int j = width - 1; j >= 1; --j) {
        if (wmove(win, row, j) == ERR || unmarkedCell(winch(win)) != ' ')
            return j + 1;
    }
    return 0;
}

bool isLastChar(WINDOW *win, int row, int column, int width) {
    for (int j = column; j < width - 1; ++j) {
        if (wmove(win, row, j) == ERR || unmarkedCell(winch(win)) != ' ')
            return false;
    }
    return true;
}

namespace {

// Bytes of the display line at p: up to lineBytes, ended early by a newline
// or the text's end.
int displayLineBytes(const char *p, int lineBytes) {
    const size_t inText = strnlen(p, static_cast<size_t>(lineBytes));
    const void *newline = std::memchr(p, '\n', inText);
    return static_cast<int>(newline != nullptr ? static_cast<const char *>(newline) - p
                                               : static_cast<ptrdiff_t>(inText));
}

// Makes rows hold a window of this size with every row blank, as an erase leaves it.
void keepBlankRows(RowCache &rows, WINDOW *win, int height, int width) {
    rows.win = win;
    rows.height = height;
    rows.width = width;
    rows.lengths.assign(static_cast<size_t>(std::max(height, 0)), 0);
    rows.selected.assign(static_cast<size_t>(std::max(height, 0)), TextSpan{});
    rows.bytes.resize(static_cast<size_t>(std::max(height, 0)) *
                      static_cast<size_t>(std::max(width - 2, 1)));
}

// The cells of the row's n bytes at offset at that the selection covers,
// as columns from 0; empty when none.
TextSpan selectedCells(TextSpan selected, int at, int n) {
    const int from = std::max(selected.from, at);
    const int to = std::min(selected.to, at + n);
    if (from >= to)
        return {};
    return {from - at, to - at};
}

// Draws the n bytes at p (offset at) on the row, its selected cells
// marked, unless rows holds them already; a row that held anything is
// cleared first, so its cells are those of a drawing on an erased window.
void drawRow(WINDOW *win, RowCache &rows, int row, const char *p, int at, int n,
             TextSpan selected) {
    const size_t lineBytes = static_cast<size_t>(std::max(rows.width - 2, 1));
    char *kept = rows.bytes.data() + static_cast<size_t>(row) * lineBytes;
    int &keptLength = rows.lengths[static_cast<size_t>(row)];
    TextSpan &keptSelected = rows.selected[static_cast<size_t>(row)];
    const TextSpan cells = selectedCells(selected, at, n);
    if (keptLength == n && keptSelected.from == cells.from && keptSelected.to == cells.to &&
        std::memcmp(kept, p, static_cast<size_t>(n)) == 0)
        return;
    if ((keptLength > 0 || keptSelected.to > keptSelected.from) && wmove(win, row, 1) != ERR)
        wclrtoeol(win);
    if (n > 0)
        drawByteCells(win, row, 1, p, n);
    if (cells.to > cells.from)
        markSelectedCells(win, row, 1 + cells.from, cells.to - cells.from);
    std::memcpy(kept, p, static_cast<size_t>(n));
    keptLength = n;
    keptSelected = cells;
}

// The window scrolled on by one row: its text rows and what rows holds of
// them move up one, the last one left blank as an erase leaves it, so that
// only the row that comes in is drawn.
void scrollKeptRows(WINDOW *win, RowCache &rows, int height) {
    const int last = height - 2;
    scrollok(win, TRUE);
    wsetscrreg(win, 1, last);
    wscrl(win, 1);
    wsetscrreg(win, 0, height - 1);
    scrollok(win, FALSE);
    const size_t lineBytes = static_cast<size_t>(std::max(rows.width - 2, 1));
    const auto from = static_cast<size_t>(2);
    const auto to = static_cast<size_t>(last);
    std::memmove(rows.bytes.data() + lineBytes, rows.bytes.data() + from * lineBytes,
                 (to - from + 1) * lineBytes);
    std::memmove(rows.lengths.data() + 1, rows.lengths.data() + from,
                 (to - from + 1) * sizeof(int));
    std::memmove(rows.selected.data() + 1, rows.selected.data() + from,
                 (to - from + 1) * sizeof(TextSpan));
    rows.lengths[to] = 0;
    rows.selected[to] = TextSpan{};
}

} // namespace

void printFromIndex(WINDOW *win, const char *text, int start, int cursorRow, int cursorCol,
                    int topLine, RowCache &rows, TextSpan selected) {
    int height = 0;
    int width = 0;
    getmaxyx(win, height, width);
    // Erased, not cleared, when nothing of this window is kept: a clear
    // would make the update repaint every cell.
    const bool kept = rows.win == win && rows.height == height && rows.width == width;
    if (!kept) {
        werase(win);
        keepBlankRows(rows, win, height, width);
    } else if (height > 4 && start == rows.secondStart && rows.secondStart > rows.start) {
        scrollKeptRows(win, rows, height);
    }
    rows.start = start;
    rows.secondStart = -1;
    // Only stdscr is staged here: the window is staged by the key read's
    // refresh, after everything of the pass is drawn.
    wnoutrefresh(stdscr);
    // One display line per row: up to width - 2 bytes, a newline ending it
    // early; each byte in its own cell. Rows that show what they showed are
    // left as they are.
    const int lineBytes = std::max(width - 2, 1);
    int row = 1;
    int endRow = 0; // where the window's cursor is left, as a drawing byte by byte leaves it
    int endCol = 0;
    const char *p = text + start;
    for (; *p != '\0' && row < height - 1; ++row) {
        const int n = displayLineBytes(p, lineBytes);
        drawRow(win, rows, row, p, static_cast<int>(p - text), n, selected);
        p += n;
        endRow = row;
        endCol = 1 + n;
        if (n < lineBytes && *p == '\n') {
            // A drawn newline clears the row's rest and goes on to the next row.
            ++p;
            endRow = row + 1;
            endCol = 0;
        } else if (n == lineBytes) {
            endRow = row + 1;
            endCol = 1;
        }
        if (row == 1)
            rows.secondStart = static_cast<int>(p - text);
    }
    for (; row < height - 1; ++row)
        drawRow(win, rows, row, p, static_cast<int>(p - text), 0, selected);
    wmove(win, endRow, endCol);
    // Staged only: the key read's refresh updates the terminal once.
    wnoutrefresh(stdscr);
    if (topLine == 0)
        wmove(win, cursorRow + 1, cursorCol);
    else
        wmove(win, topLine, cursorCol);
}

void printFromIndex(WINDOW *win, const char *text, int start, int cursorRow, int cursorCol,
                    int topLine, TextSpan selected) {
    RowCache fresh;
    printFromIndex(win, text, start, cursorRow, cursorCol, topLine, fresh, selected);
}

void dropRowCache(Editor &ed) {
    ed.rows.win = nullptr;
}

bool openEditorWindow(Editor &ed) {
    const bool made = makeEditorWindow(ed);
    drawEditorHelpRow(ed);
    if (!made)
        return false;
    // Keys that wait in a burst are read through it; it decodes them as the window does.
    ed.keyPad.reset(newpad(1, 1));
    if (ed.keyPad)
        keypad(ed.keyPad.get(), TRUE);
    wrefresh(stdscr);
    wrefresh(ed.editWin.get());
    wmove(ed.editWin.get(), 1, 1);
    ed.editKey = idleKey;
    ed.textPos = 0;
    ed.topLine = 0;
    return true;
}

WindowTop drawPass(Editor &ed) {
    WINDOW *win = ed.editWin.get();
    const char *text = ed.textBuffer.get();
    if (!keepsPassState) { // every pass from scratch, to compare with
        ed.kept.top = {};
        ed.kept.probe = {};
        dropRowCache(ed);
    }
    const WindowTop top = findKeptWindowTop(text, ed.textSize, ed.topLine, ed.editWidth, ed.kept);
    printFromIndex(win, text, top.start, ed.cursorRow, ed.cursorCol, ed.topLine, ed.rows,
                   selectedSpan(ed));
    writeStatusRows(ed, top.probe);
    wmove(win, ed.cursorRow, ed.cursorCol);
    return top;
}

// The window and what lies around it as they were before the help box
// covered them: everything the box hid is drawn again from what the
// windows hold.
void showUnderHelpBox(Editor &ed) {
    dropRowCache(ed); // the box may have drawn over the window's cells
    touchwin(stdscr);
    touchwin(ed.editWin.get());
    wnoutrefresh(stdscr);
    wnoutrefresh(ed.editWin.get());
}

// F1: the help box over the window; then the window as it was, or laid
// out afresh after a new size.
void showEditorHelp(Editor &ed) {
    int top = 0;
    HelpEnd end = HelpEnd::closed;
    while ((end = showHelpBox(HelpKeys::editor, ed.editWin.get(), top)) == HelpEnd::resized) {
        // The box goes again over the editor as its next pass would draw it.
        repaintEditor(ed);
        if (ed.windowLost)
            return;
    }
    if (end == HelpEnd::gone) {
        endForGoneTerminal(ed);
        return;
    }
    if (!isSizeUnchanged(ed.screenHeight, ed.screenWidth)) {
        layOutEditor(ed);
        return;
    }
    showUnderHelpBox(ed);
}

namespace {

bool isTextChanged(const Editor &ed) {
    return std::string_view(ed.textBuffer.get(), static_cast<size_t>(ed.textSize)) != ed.loadedText;
}

// Ctrl-C: leaves at once when the text is as loaded or last saved, else
// asks first and leaves only on a Ctrl-C that comes after the question was
// on the screen: one already waiting when it was drawn asks again.
void quitOrAsk(Editor &ed) {
    if ((ed.quitAskedAt >= 0 && ed.quitAskedAt == ed.keysHandled - 1) || !isTextChanged(ed))
        return;
    ed.editKey = idleKey;
    showNotice(NoticeKind::error, "unsaved: ^C again quits, ^S saves");
    doupdate();
    ed.quitAskedAt = isKeyWaiting() ? -1 : ed.keysHandled;
}

// Ctrl-S, Ctrl-O: asks for a name and saves there. A new size ends the
// prompt with what was typed: the editor is laid out at that size and the
// prompt asked again with it. Ctrl-O, or a save that did not happen, goes
// on editing.
void saveUnderName(Editor &ed, SaveMode mode) {
    PromptField field;
    fillField(field, offeredSaveName(ed));
    SaveEnd end = saveToChosenName(ed, field, mode);
    while (end == SaveEnd::resized) {
        repaintEditor(ed);
        if (ed.windowLost)
            return;
        end = saveToChosenName(ed, field, mode);
    }
    dropRowCache(ed); // the prompt's box lay over the window
    if (end == SaveEnd::windowLost)
        endForLostWindow(ed);
    else if (end != SaveEnd::saved || mode == SaveMode::stay)
        ed.editKey = idleKey;
}

void saveAndLeave(Editor &ed) {
    saveUnderName(ed, SaveMode::leave);
}

void saveAndStay(Editor &ed) {
    saveUnderName(ed, SaveMode::stay);
}

// Ctrl-Q: the next key is typed as the byte it sends.
void askVerbatim(Editor &ed) {
    ed.verbatimNext = true;
}

// The key after Ctrl-Q: a code of 1 to 255 inserts its byte, whatever
// command it is otherwise; NUL and curses' own codes insert nothing.
void typeVerbatim(Editor &ed, int key) {
    ed.verbatimNext = false;
    ed.editKey = idleKey;
    if (key == keyGone)
        endForGoneTerminal(ed);
    else if (key >= 1 && key <= 255 && !isTextFull(ed.textSize))
        putByte(ed, static_cast<char>(key));
}

// What the key left: the question dropped unless it was a new size, the
// kept column of Up and Down dropped after any other key, and the cursor
// on textPos's cell.
void finishKey(Editor &ed, int key) {
    if (key == keyResize)
        return;
    ++ed.keysHandled;
    if (key != keyUp && key != keyDown && key != keyShiftUp && key != keyShiftDown)
        ed.goalCol = 0;
    if (!isEditorDone(ed))
        keepCursorOnTextPos(ed);
}

// Shift and an arrow: the selection reaches from where it began to the
// cursor after the move.
void selectLeft(Editor &ed) {
    extendSelection(ed);
    moveLeft(ed);
}

void selectRight(Editor &ed) {
    extendSelection(ed);
    moveRight(ed);
}

void selectUp(Editor &ed) {
    extendSelection(ed);
    moveUp(ed);
}

void selectDown(Editor &ed) {
    extendSelection(ed);
    moveDown(ed);
}

// The key's own action; after Ctrl-Q, the key typed as the byte it is.
void actOnKey(Editor &ed, int key) {
    if (ed.verbatimNext && key != keyResize) {
        typeVerbatim(ed, key);
        return;
    }
    switch (fixedKeyOf(key)) {
    case keyDown: moveDown(ed); break;
    case keyUp: moveUp(ed); break;
    case keyLeft: moveLeft(ed); break;
    case keyRight: moveRight(ed); break;
    case keyHome: moveHome(ed); break;
    case keyEnd: moveEnd(ed); break;
    case keyCtrlHome: moveToTextStart(ed); break;
    case keyCtrlEnd: moveToTextEnd(ed); break;
    case keyCtrlG:
    case keyCtrlH:
    case keyDel:
    case keyBackspace: eraseBefore(ed); break;
    case keyDelete: eraseAt(ed); break;
    case keyPageDown: scrollDown(ed); break;
    case keyPageUp: scrollUp(ed); break;
    case keyEnter:
    case keyPadEnter: breakLine(ed); break;
    case keyCtrlS: saveAndLeave(ed); break;
    case keyCtrlO: saveAndStay(ed); break;
    case keyCtrlQ: askVerbatim(ed); break;
    case keyCtrlC: quitOrAsk(ed); break;
    case keyCtrlZ: undoChange(ed); break;
    case keyCtrlY: redoChange(ed); break;
    case keyCtrlF: findFromPrompt(ed); break;
    case keyCtrlR: replaceFromPrompt(ed); break;
    case keyCtrlL: goToLineFromPrompt(ed); break;
    case keyShiftLeft: selectLeft(ed); break;
    case keyShiftRight: selectRight(ed); break;
    case keyShiftUp: selectUp(ed); break;
    case keyShiftDown: selectDown(ed); break;
    case keyCtrlCaret: toggleMark(ed); break;
    case keyEscape: dropSelection(ed); break;
    case keyCtrlK: cutSelectionOrLine(ed); break;
    case keyCtrlT:
    case keyAlt6: copySelectionOrLine(ed); break;
    case keyCtrlU: pasteCutText(ed); break;
    case keyGone: endForGoneTerminal(ed); break;
    case keyResize: followScreenSize(ed); break;
    case keyF1: showEditorHelp(ed); break;
    default: insertKey(ed, key); break;
    }
}

} // namespace

// Besides the key's own action, the history learns where the key's change
// begins and ends, and a change drops the selection.
void handleKey(Editor &ed, int key) {
    ed.editKey = key;
    const long editsBefore = ed.textEdits;
    startKey(ed.history, ed.textPos);
    noteKeyForSelection(ed, fixedKeyOf(key));
    actOnKey(ed, key);
    finishKey(ed, key);
    if (key != keyResize)
        endKey(ed.history, ed.textPos);
    if (ed.textEdits != editsBefore)
        dropSelection(ed);
}

bool isEditorDone(const Editor &ed) {
    return ed.editKey == keyCtrlS || ed.editKey == keyCtrlC;
}

EditorEnd run(const char *path, ScreenBehind *behind) {
    if (!isScreenBigEnough()) {
        endwin();
        return EditorEnd::closed;
    }
    Editor ed;
    ed.path = path != nullptr ? path : "";
    ed.behind = behind;
    enterEditorModes();
    defineSelectionColours();
    if (!openEditorWindow(ed))
        ed.windowLost = true;
    if (!ed.windowLost) {
        WINDOW *win = ed.editWin.get();
        const SignalHandling was = setSignalHandling(SignalHandling::stopsFileWork);
        const bool loaded = loadText(ed, ed.path);
        setSignalHandling(was);
        if (loaded)
            printFromIndex(win, ed.textBuffer.get(), 0, 1, 1, 0);
        noteLoad(ed);
        ed.loadedText = ed.textBuffer.get();
        wmove(win, ed.cursorRow, ed.cursorCol);
        drawPass(ed);
        while (!isEditorDone(ed)) {
            const int key = readEditorKey(ed);
            // A notice lasts until the next key (a new size is none).
            if (key != keyResize)
                clearNotice();
            // A byte the full text refuses changes nothing: the window
            // shows what another pass would draw, and stdscr is staged as
            // that pass would stage it.
            const bool refused = isRefusedAsFull(ed, key);
            handleKey(ed, key);
            if (isEditorDone(ed))
                break;
            if (refused)
                wnoutrefresh(stdscr);
            else
                drawPass(ed);
        }
    }
    RecoveryPlace kept;
    const bool changed = (ed.terminalGone || ed.windowLost) && keepChangedText(ed, kept);
    endwin();
    if (changed)
        reportKeptText(ed, kept);
    endOnCaughtSignal();
    return ed.windowLost ? EditorEnd::windowLost : EditorEnd::closed;
}
