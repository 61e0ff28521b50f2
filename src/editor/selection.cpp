// Selection, cut, copy and paste. A cut and a paste are each one change
// for undo; the cut text is one string for the whole run of the program.

#include "editor/selection.h"

#include <algorithm>
#include <cstring>
#include <cwchar>

#include "editor/state.h"
#include "editor/textedit.h"
#include "terminal/keys.h"
#include "terminal/notice.h"
#include "terminal/screen.h"

namespace {

// The cursor's line: from after the newline before textPos to after the
// newline that ends it (or the text's end).
TextSpan lineAtCursor(const Editor &ed) {
    const char *text = ed.textBuffer.get();
    // Scanning back stops just after the previous newline, so with "ab\ncd\n" and the cursor at 4
    // the span is [3, 6), its newline included. At 6, after the last newline, both ends are 6 and
    // the span is empty.
    int from = std::min(ed.textPos, ed.textSize);
    while (from > 0 && text[from - 1] != '\n')
        --from;
    const void *nl = std::memchr(text + from, '\n', static_cast<size_t>(ed.textSize - from));
    const int to =
        nl != nullptr ? static_cast<int>(static_cast<const char *>(nl) - text) + 1 : ed.textSize;
    return {from, to};
}

// The selection when there is one, else the cursor's line.
TextSpan selectionOrLine(const Editor &ed) {
    const TextSpan s = selectedSpan(ed);
    // A mark set at the cursor with no move since gives an empty span, which counts as no
    // selection here.
    return s.from < s.to ? s : lineAtCursor(ed);
}

bool isShiftArrow(int key) {
    switch (key) {
    case keyShiftLeft:
    case keyShiftRight:
    case keyShiftUp:
    case keyShiftDown: return true;
    default: return false;
    }
}

// The keys that move the cursor without Shift.
bool isPlainMove(int key) {
    switch (key) {
    case keyDown:
    case keyUp:
    case keyLeft:
    case keyRight:
    case keyHome:
    case keyEnd:
    case keyCtrlHome:
    case keyCtrlEnd:
    case keyPageDown:
    case keyPageUp: return true;
    default: return false;
    }
}

} // namespace

std::string &cutText() {
    // Built on the first call and owned by no Editor, so the text outlives the editor it was cut
    // in.
    static std::string text; // one for the program's run
    return text;
}

TextSpan selectedSpan(const Editor &ed) {
    if (!ed.selection.on)
        return {};
    // Both ends are held to the present text before they are ordered: mark 9 and cursor 4 give [4,
    // 9).
    const int mark = std::clamp(ed.selection.mark, 0, ed.textSize);
    const int pos = std::clamp(ed.textPos, 0, ed.textSize);
    return {std::min(mark, pos), std::max(mark, pos)};
}

void noteKeyForSelection(Editor &ed, int key) {
    // A new screen size arrives as a key code too, and must not split a run of cuts.
    if (key != keyCtrlK && key != keyResize)
        ed.selection.cutRun = false;
    if (ed.selection.byShift && isPlainMove(key) && !isShiftArrow(key))
        dropSelection(ed);
}

void dropSelection(Editor &ed) {
    ed.selection.on = false;
    ed.selection.byShift = false;
}

void extendSelection(Editor &ed) {
    // The mark stays where the run began; later Shift-arrows change the span only through textPos.
    if (ed.selection.on)
        return;
    ed.selection.on = true;
    ed.selection.mark = ed.textPos;
    ed.selection.byShift = true;
}

void toggleMark(Editor &ed) {
    if (ed.selection.on) {
        dropSelection(ed);
        return;
    }
    ed.selection.on = true;
    ed.selection.mark = ed.textPos;
    // With byShift false, plain moves stretch the selection instead of dropping it.
    ed.selection.byShift = false;
}

void cutSelectionOrLine(Editor &ed) {
    // The span is taken before dropSelection, after which selectedSpan would be empty and the
    // whole line would go instead.
    const TextSpan s = selectionOrLine(ed);
    const bool adds = ed.selection.cutRun;
    dropSelection(ed);
    // With nothing to cut, the cut text and the run stay as they were.
    if (s.from == s.to) {
        ed.selection.cutRun = adds;
        return;
    }
    // Copied out first, because removing the span changes the buffer it points into.
    const std::string cut(ed.textBuffer.get() + s.from, static_cast<size_t>(s.to - s.from));
    if (adds)
        cutText() += cut;
    else
        cutText() = cut;
    removeText(ed, s.from, s.to - s.from);
    // The cursor lands where the next line now begins, so Ctrl-K twice on "a\nb\n" gathers both
    // lines in order.
    ed.textPos = s.from;
    ed.selection.cutRun = true;
}

void copySelectionOrLine(Editor &ed) {
    const TextSpan s = selectionOrLine(ed);
    dropSelection(ed);
    cutText().assign(ed.textBuffer.get() + s.from, static_cast<size_t>(s.to - s.from));
}

void pasteCutText(Editor &ed) {
    const std::string &cut = cutText();
    if (cut.empty())
        return;
    // The size is checked before it is narrowed to int, and a paste that does not fit is refused
    // whole.
    if (!hasRoomFor(ed, static_cast<long long>(cut.size()))) {
        showNoticef(NoticeKind::error, "paste refused: the text would pass %d bytes",
                    textCapacity - 1);
        return;
    }
    insertText(ed, ed.textPos, cut.data(), static_cast<int>(cut.size()));
    ed.textPos += static_cast<int>(cut.size());
}

void defineSelectionColours() {
    if (has_colors())
        init_pair(pairSelection, COLOR_BLACK, COLOR_WHITE);
}

attr_t selectionAttrs() {
    // With colours the pair alone carries the marking, so no attribute is added.
    return has_colors() ? A_NORMAL : A_UNDERLINE;
}

short selectionPair() {
    return has_colors() ? pairSelection : 0;
}

chtype unmarkedCell(chtype cell) {
    if (!has_colors())
        return cell & ~A_UNDERLINE;
    // Only the selection's own pair is taken off; a cell in another pair comes back unchanged.
    if ((cell & A_COLOR) == static_cast<chtype>(COLOR_PAIR(pairSelection)))
        return cell & ~A_COLOR;
    return cell;
}

void markSelectedCells(WINDOW *win, int row, int col, int n) {
    for (int c = col; c < col + n; ++c) {
        cchar_t cell{};
        // Reading and writing cells moves the window's cursor, so it has to be placed again after
        // marking.
        if (mvwin_wch(win, row, c, &cell) == ERR)
            continue;
        wchar_t wide[CCHARW_MAX + 1] = {};
        attr_t attrs = 0;
        short pair = 0;
        if (getcchar(&cell, wide, &attrs, &pair, nullptr) == ERR)
            continue;
        cchar_t marked{};
        if (setcchar(&marked, wide, attrs | selectionAttrs(), selectionPair(), nullptr) != ERR)
            mvwadd_wch(win, row, c, &marked);
        // A wide character's other cells go with its first.
        const int width = wcwidth(wide[0]);
        // A character two columns wide at column 5 also fills 6, so the loop goes on at 7 and does
        // not rewrite its second half.
        if (width > 1)
            c += width - 1;
    }
}
