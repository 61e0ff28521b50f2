// The viewer: a file's lines drawn in the browser's frame from the line
// shown first, wrapped where long, and the keys that move through them, over
// what viewfile reads.

#include "viewer.h"

#include <curses.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <string_view>

#include "display.h"
#include "fdhandle.h"
#include "keys.h"
#include "viewfile.h"

namespace {

// The viewer's frame as its reading sees it: the kept place holds for one size.
ViewFrame viewFrame(const Browser &b) {
    return ViewFrame{b.frameHeight, b.frameWidth};
}

// True when at least `needed` newlines (or, for needed <= 0, any byte)
// follow the first line shown.
bool canScrollBy(Browser &b, ViewLine needed) {
    struct stat seen {};
    const FdHandle file = openRegularForRead(b.currentPath, &seen);
    return file.fd >= 0 &&
           hasNewlinesAhead(file.fd, b.viewPlace, b.viewLine, needed, viewFrame(b), &seen);
}

// Bytes of the line that are shown: up to a zero byte, less the newline and
// a return just before it (curses would send the row back to its start
// for the return, and the newline would blank it: a file with CR LF line
// ends would show as empty rows).
size_t shownLength(const char *line, size_t len) {
    if (const void *zero = std::memchr(line, '\0', len))
        len = static_cast<size_t>(static_cast<const char *>(zero) - line);
    if (len > 0 && line[len - 1] == '\n') {
        --len;
        if (len > 0 && line[len - 1] == '\r')
            --len;
    }
    return len;
}

// Lines Page Down moves: frameHeight - 5, or, after a page where a line
// wrapped, no further than the first line not wholly shown (at least one),
// so that no line passes unseen.
ViewLine pageDownStep(const Browser &b) {
    const int page = b.frameHeight - 5;
    return b.viewWrapped ? std::clamp(b.viewWhole, 1, page) : page;
}

// Newlines that must follow the first shown line before a step of `step`
// lines down: a page's worth, or only the step's while wrapped lines have
// pushed text below the frame, which the page's worth could leave unseen.
ViewLine newlinesWanted(const Browser &b, ViewLine step) {
    return b.viewWrapped && b.viewBelow ? step : b.frameHeight - 5;
}

} // namespace

void drawViewer(Browser &b) {
    // Erased, not cleared: a clear would repaint the whole terminal.
    werase(b.frameWin);
    mvwprintw(stdscr, 3, 0, "Line %lld", static_cast<long long>(b.viewLine));
    b.viewWhole = 0;
    b.viewWrapped = false;
    b.viewBelow = false;
    struct stat seen {};
    if (const FdHandle file = openRegularForRead(b.currentPath, &seen); file.fd >= 0) {
        LineReader reader;
        reader.fd = file.fd;
        reader.at = findViewLine(file.fd, b.viewPlace, b.viewLine, viewFrame(b), &seen);
        const int lastRow = b.frameHeight - 1;
        // Lines below the window would draw nothing, so reading stops there.
        for (int row = 1; row <= lastRow; ++row) {
            const std::string_view line = readLine(reader);
            if (line.empty())
                break;
            const int rows = drawWrapped(b.frameWin, row, lastRow, 1, b.frameWidth - 2, line.data(),
                                         shownLength(line.data(), line.size()));
            b.viewWrapped = b.viewWrapped || rows > 1;
            row += rows - 1;
            if (row <= lastRow)
                ++b.viewWhole;
            else
                b.viewBelow = true;
        }
        b.viewBelow = b.viewBelow || isMoreToRead(reader);
    }
    b.fileShown = true;
}

void viewerKey(Browser &b, int key) {
    switch (key) {
    case keyUp: b.viewLine = b.viewLine > 1 ? b.viewLine - 1 : 1; break;
    case keyDown:
        if (!canScrollBy(b, newlinesWanted(b, 1)))
            return;
        ++b.viewLine;
        break;
    case keyPageDown: {
        const ViewLine step = pageDownStep(b);
        if (!canScrollBy(b, newlinesWanted(b, step)))
            return;
        b.viewLine += step;
        break;
    }
    case keyPageUp: b.viewLine = std::max<ViewLine>(1, b.viewLine - (b.frameHeight + 5)); break;
    default: return;
    }
}
