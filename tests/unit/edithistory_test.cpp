// Unit tests of the editor's undo history and of the edits refused at the
// text's capacity: what the screen tests cannot reach cheaply.

#include <gtest/gtest.h>

#include <curses.h>

#include <cstring>
#include <string>

#include "dummyscreen.h"
#include "editor/editfind.h"
#include "editor/history.h"
#include "editor/selection.h"
#include "editor/state.h"
#include "editor/textedit.h"
#include "files/search.h"
#include "terminal/geometry.h"
#include "terminal/notice.h"

namespace {

using fixtures::openDummyScreen;

void startEditor(Editor &ed, const std::string &text) {
    openDummyScreen();
    std::memcpy(ed.textBuffer.get(), text.data(), text.size());
    noteTextSize(ed);
    ed.editWin.reset(newwin(frameRows(24), frameCols(80), frameTop, frameLeft));
    getmaxyx(ed.editWin.get(), ed.editHeight, ed.editWidth);
}

std::string textOf(const Editor &ed) {
    return std::string(ed.textBuffer.get(), static_cast<size_t>(ed.textSize));
}

// Past the budget the oldest changes go first, whole; the newest stay
// undoable, in order, and what the history holds stays within the budget.
TEST(EditHistory, KeepsTheNewestChangesWithinItsBudget) {
    History h;
    const std::string mebibyte(size_t{1} << 20, 'x');
    constexpr int changes = 40;
    for (int i = 0; i < changes; ++i) {
        startKey(h, 0);
        recordInserted(h, 0, mebibyte.data(), 512 * 1024);
        recordInserted(h, 512 * 1024, mebibyte.data(), 512 * 1024); // joins the piece
        recordRemoved(h, 5, "y", 1);                                // a piece of the same change
        endKey(h, i);
    }
    EXPECT_LE(h.bytes, historyBudget);
    EXPECT_GT(h.droppedChanges, 0u);
    EXPECT_EQ(h.pieces.size(), 2 * (changes - h.droppedChanges));
    EXPECT_FALSE(h.pieces.front().joinsPrev) << "a change is dropped whole";
    for (int i = changes - 1; i >= static_cast<int>(h.droppedChanges); --i) {
        ASSERT_TRUE(canUndo(h));
        const PieceRange r = takeUndo(h);
        EXPECT_EQ(r.last - r.first, 2u);
        EXPECT_EQ(h.pieces[r.first].posAfter, i);
        EXPECT_EQ(h.pieces[r.first].inserted.size(), size_t{1} << 20);
    }
    EXPECT_FALSE(canUndo(h));
}

// A paste or a replace that would pass the capacity changes nothing, says
// why, and leaves nothing to undo.
TEST(EditHistory, EditsPastTheCapacityAreRefusedWhole) {
    const std::string full(textCapacity - 3, 'a');
    {
        Editor ed;
        startEditor(ed, full);
        cutText() = "bcde";
        pasteCutText(ed);
        EXPECT_EQ(ed.textSize, textCapacity - 3);
        EXPECT_TRUE(isNoticeShown());
        EXPECT_FALSE(canUndo(ed.history));
        cutText() = "bc";
        pasteCutText(ed);
        EXPECT_EQ(ed.textSize, textCapacity - 1) << "a paste that just fits";
        clearNotice();
    }
    {
        // Compared whole, never printed: a megabyte.
        const std::string rest = full.substr(1);
        Editor ed;
        startEditor(ed, "xx" + rest);
        lastPattern() = "xx";
        replaceLastPattern(ed, "yyy", 3);
        EXPECT_TRUE(textOf(ed) == "yyy" + rest) << "one byte more just fits";
        lastPattern() = "a";
        replaceLastPattern(ed, "aa", 2);
        EXPECT_TRUE(textOf(ed) == "yyy" + rest);
        EXPECT_TRUE(isNoticeShown());
        clearNotice();
    }
}

// A find lands on the first match after the cursor, else wraps to the
// first in the text; smart case; never across a line end, nor inside a
// character.
TEST(EditFind, FirstMatchAfterThePositionThenWrapped) {
    openDummyScreen(); // a UTF-8 locale
    const char cafe[] = "caf\xc3\xa9 \xa9";
    EXPECT_EQ(findMatchAfter(cafe, 7, 0, makeSearchPattern("\xa9")).at, 6)
        << "the lone byte, not the end of the \xc3\xa9 before it";
    const char text[] = "ab Ab\nab";
    const int size = static_cast<int>(std::strlen(text));
    const struct {
        const char *pattern;
        int pos;
        int at;
        bool wrapped;
    } cases[] = {
        {"ab", 0, 3, false}, {"ab", 3, 6, false},    {"ab", 6, 0, true},
        {"Ab", 3, 3, true},  {"b\na", 0, -1, false}, {"zz", 0, -1, false},
    };
    for (const auto &c : cases) {
        const FoundMatch m = findMatchAfter(text, size, c.pos, makeSearchPattern(c.pattern));
        EXPECT_EQ(m.at, c.at) << c.pattern << " from " << c.pos;
        EXPECT_EQ(m.wrapped, c.wrapped) << c.pattern << " from " << c.pos;
    }
}

} // namespace
