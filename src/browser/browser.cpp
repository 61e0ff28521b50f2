// The browser: lists a directory in a framed, shadowed window, walks the
// tree with the arrow and page keys, and hands files to the viewer or editor.
//
//   row 0   path line, from column 1
//   row 1                    first help row, from column 17
//   row 2                                           second help row, from column 40
//   row 3   the viewer's first line shown, "Line 42" ("Line ?" while counting)
//   row 4
//   row 5       +--------------------------------------+
//               | frameWin: frameHeight x frameWidth,  |#
//               | at row 5, column 5; entry i of the   |#
//               | page at frame row i + 1, column 5    |#
//               +--------------------------------------+#
//                #######################################  drop shadow
//   last row  the notice row: what the last command did, until the next key

#include <curses.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "browser/browser.h"
#include "browser/entrycmds.h"
#include "browser/filecmds.h"
#include "browser/find.h"
#include "browser/goto.h"
#include "browser/keptlisting.h"
#include "browser/listing.h"
#include "browser/state.h"
#include "files/paths.h"
#include "terminal/display.h"
#include "terminal/geometry.h"
#include "terminal/helpbox.h"
#include "terminal/keys.h"
#include "terminal/notice.h"
#include "terminal/screen.h"
#include "terminal/screensize.h"
#include "viewer/viewer.h"

namespace {

// ---- Constants and state ----

constexpr const char *startNotice = "F1: keys and help"; // until the first key
constexpr const char *questionText = "Do you want to (e)dit or (v)iew this file? ";
// Where one row from questionColumn does not hold it, the question takes two,
// split so that the letters to type stay together on the second.
constexpr int questionSplit = 15; // bytes of "Do you want to " on the first row
constexpr int questionRow = 5;
constexpr int questionColumn = 5;
constexpr char leaveAnswer = '<'; // the question left with Esc or Left

// ---- Start-up and the screen ----

// Forms the start path; false (with a message) when it cannot be formed.
bool setStartPath(Browser &b, const char *arg) {
    char cwd[pathCapacity];
    const char *dir = getcwd(cwd, sizeof cwd);
    if (!formStartPath(b.currentPath, pathCapacity, arg, dir)) {
        if (dir == nullptr && arg != nullptr && arg[0] != '/')
            std::fputs("dirpad: cannot read the working directory\n", stderr);
        else
            std::fputs("dirpad: start path too long\n", stderr);
        return false;
    }
    const size_t len = std::strlen(b.currentPath);
    if (!isFile(b.currentPath) && b.currentPath[len - 1] != '/' &&
        !addSlash(b.currentPath, pathCapacity)) {
        std::fputs("dirpad: start path too long\n", stderr);
        return false;
    }
    return true;
}

// Ctrl-S would stop the terminal's output until Ctrl-Q, which looks like a
// hang: flow control goes off for the run, as the editor's raw mode has it.
// Curses keeps the change as the program's mode and puts the user's
// settings back when it is left.
void stopFlowControl() {
    termios mode{};
    if (tcgetattr(STDIN_FILENO, &mode) != 0)
        return;
    mode.c_iflag &= ~static_cast<tcflag_t>(IXON);
    if (tcsetattr(STDIN_FILENO, TCSADRAIN, &mode) == 0)
        def_prog_mode();
}

void refuseTerminal() {
    const char *term = std::getenv("TERM");
    std::fputs("dirpad: terminal '", stderr);
    writeEscaped(stderr, term != nullptr ? term : "");
    std::fputs("' cannot place text; set TERM\n", stderr);
}

// Sets up curses, the colours and the frame; false (with a message, curses
// left) when the terminal cannot place text, the screen is too small or the
// frame cannot be created.
bool startScreen(Browser &b) {
    if (!canTerminalPlaceText()) {
        refuseTerminal();
        return false;
    }
    initscr();
    shortenEscapeDelay(); // a lone Esc acts at once, not after curses' second
    // One update, one write: curses would otherwise stop partway through
    // each update to look for typed keys, flushing what it has so far, and
    // it flushes at every cursor motion until the screen has been left and
    // taken back once, which is done here before anything is drawn.
    typeahead(-1);
    endwin();
    doupdate();
    getmaxyx(stdscr, b.screenHeight, b.screenWidth);
    if (b.screenHeight < minBrowserRows || b.screenWidth < minBrowserCols) {
        endwin();
        std::fprintf(stderr,
                     "dirpad: terminal too small: needs at least %d columns and %d rows, has "
                     "%d by %d\n",
                     minBrowserCols, minBrowserRows, b.screenWidth, b.screenHeight);
        return false;
    }
    noteTerminalExit(); // for a signal that ends the program at once
    curs_set(0);        // the browser shows no cursor
    noecho();
    cbreak();
    stopFlowControl();
    if (has_colors())
        start_color();
    setUpColours();
    b.themeIndex = themeStart;
    b.viewer.viewLine = 1;
    // Without it every key read would fail at once, and the loop would spin.
    if (!openFrame(b)) {
        endwin();
        reportLostWindow();
        return false;
    }
    setBlankBackgrounds(b.themeIndex, b.frameWin);
    drawShadow(b.frameHeight, b.frameWidth);
    return true;
}

// Ctrl-D: the next theme, on both windows at once.
void cycleTheme(Browser &b) {
    b.themeIndex = nextTheme(b.themeIndex);
    applyTheme(b.themeIndex, b.frameWin);
    refreshBoth(b);
}

// ---- Listing and navigation ----

// Brings currentPath to what the pass can show, and says whether that is a
// file: the viewer's mode. A directory path that can no longer be reached is
// cut back to its nearest existing ancestor, so the browser never waits on a
// path it cannot leave. A file path that now names a directory gets its "/",
// as at start-up, so names join under it and going up cuts one level; with
// no room for the "/", the parent is listed instead. A file path that now
// names something that can be neither viewed nor listed lists the file's
// directory. One look at a file that is still one answers it all.
bool reachShownPath(Browser &b) {
    const size_t len = std::strlen(b.currentPath);
    if (len == 0 || b.currentPath[len - 1] != '/') {
        if (isFile(b.currentPath))
            return true;
        if (!isDirectory(b.currentPath) || !addSlash(b.currentPath, pathCapacity))
            cutToFileDirectory(b.currentPath);
        listFromTop(b);
    } else if (cutToExistingDirectory(b.currentPath)) {
        listFromTop(b);
    }
    return false;
}

// Up: the highlight moves one name up; while names lie above the page it
// never rests on the first row: the page steps back one entry instead.
void moveUpInDirectory(Browser &b) {
    if (--b.selectedRow == -1)
        b.selectedRow = 0;
    if (b.selectedRow > 0 || b.listOffset == 0)
        return;
    --b.listOffset;
    --b.scrollSteps;
    ++b.selectedRow;
    if (b.selectedRow >= b.frameHeight - 2)
        b.selectedRow = b.frameHeight - 3;
    showScrolledPage(b, pageLimit(b));
}

// Down: the highlight moves one row down, never below row frameHeight - 3;
// only a directory shorter than the frame holds it on its last name.
void moveDownInDirectory(Browser &b) {
    if (b.selectedRow >= b.frameHeight - 2)
        return;
    if (b.fileCount >= b.frameHeight - 1 || b.selectedRow + b.scrollSteps + 1 < b.fileCount)
        ++b.selectedRow;
}

bool isTermLinux() {
    const char *term = std::getenv("TERM");
    return term != nullptr && std::strcmp(term, "linux") == 0;
}

// Page Down: the page steps one entry forward while at least height - 2
// entries remain from its first one; the highlight keeps its row.
void pageDownInDirectory(Browser &b) {
    // The console is one row taller for this step.
    const int height = b.frameHeight + (isTermLinux() ? 1 : 0);
    if (b.fileCount - b.listOffset < height - 2)
        return;
    ++b.listOffset;
    ++b.scrollSteps;
    showScrolledPage(b, height + 5);
}

// Page Up: the page steps one entry back, and a highlight at or past row
// listOffset + frameHeight - 2 is pulled back to the row before it.
void pageUpInDirectory(Browser &b) {
    if (b.listOffset == 0)
        return;
    --b.listOffset;
    --b.scrollSteps;
    if (b.selectedRow >= b.listOffset + b.frameHeight - 2)
        b.selectedRow = b.listOffset + b.frameHeight - 3;
    showScrolledPage(b, pageLimit(b));
}

// Enter and Right: enter the highlighted directory or select the file.
void openEntry(Browser &b) {
    if (isFileMode(b) || !isSlotFilled(b, b.selectedRow))
        return;
    const char *name = b.fileList[static_cast<size_t>(b.selectedRow)].c_str();
    char next[pathCapacity];
    if (!joinPath(next, pathCapacity, b.currentPath, name) ||
        (!isFile(next) && !joinPath(next, pathCapacity, next, "/"))) {
        showNoticef(NoticeKind::error, "cannot open %s: %s", name, std::strerror(ENAMETOOLONG));
        return;
    }
    // Gone since the page was read: the question that follows offers only
    // to edit it, as for any name that does not exist.
    struct stat st {};
    if (lstat(next, &st) != 0 && errno == ENOENT)
        showNoticef(NoticeKind::error, "%s no longer exists", name);
    std::memcpy(b.currentPath, next, std::strlen(next) + 1);
    printPathLine(b, "");
    b.selectedRow = 0;
    reloadFromTop(b);
    noteUnreadableDirectory(b);
}

// Left, and the end of an editor run: up one level, listed from the top.
void goUp(Browser &b) {
    removeDirFromPath(b.currentPath);
    listFromTop(b);
}

// ---- The edit/view question ----

// At the question of a start on a file nothing but the frame has reached the
// terminal yet: after a new size the rest goes back to the terminal's own
// colours, as a fresh start leaves it, until the question is answered.
void showFrameAlone(const Browser &b) {
    clearToDefaultColours();
    touchwin(b.frameWin);
    wnoutrefresh(b.frameWin);
}

// The question on the frame, its cursor left after it.
void showQuestion(const Browser &b) {
    const int length = static_cast<int>(std::strlen(questionText));
    if (questionColumn + length <= b.frameWidth) {
        if (wmove(b.frameWin, questionRow, questionColumn) != ERR)
            waddnstr(b.frameWin, questionText, -1);
        return;
    }
    // Two rows, the lower one at or above the frame's last row, both as far
    // left as the second needs.
    const int second = length - questionSplit;
    const int column = std::clamp(b.frameWidth - second, 0, questionColumn);
    const int row = std::min(questionRow, b.frameHeight - 2);
    if (wmove(b.frameWin, row, column) != ERR)
        waddnstr(b.frameWin, questionText, questionSplit - 1);
    if (wmove(b.frameWin, row + 1, column) != ERR)
        waddnstr(b.frameWin, questionText + questionSplit, std::min(second, b.frameWidth - column));
}

// Reads keys until an accepted letter arrives: "e", or "v" for a file that
// exists; or a lone Esc or Left, which leave the question (leaveAnswer); or
// until the terminal has gone.
void awaitAnswer(Browser &b) {
    b.openChoice = '$';
    const bool exists = fileExists(b.currentPath);
    while (b.openChoice != 'e' && !(exists && b.openChoice == 'v')) {
        // Read as every command key is: an undecoded sequence is dropped
        // whole, Alt and a letter type the letter, a lone Esc is a key.
        const int key = readCommandKey(b.frameWin);
        if (key == keyGone) {
            b.inputGone = true;
            return;
        }
        if (key == keyCtrlC) {
            endByInterrupt();
            return;
        }
        if (key == keyEscape || key == keyLeft) {
            b.openChoice = leaveAnswer;
            return;
        }
        if (key == keyResize) {
            if (isSizeUnchanged(b.screenHeight, b.screenWidth))
                continue;
            if (!followTerminalSize(b, false))
                return;
            if (!b.pathLineShown)
                showFrameAlone(b);
            showQuestion(b);
            continue;
        }
        if (isNoticeShown()) {
            clearNotice();
            stageBoth(b); // the frame last: the cursor stays after the question
            doupdate();
        }
        // A curses code (357 and 374 among them) is no letter, whatever
        // byte its code ends in.
        if (isTypedCode(key))
            b.openChoice = static_cast<char>(key);
    }
}

// Asks, then runs the editor on "e"; "v" is the caller's.
void askEditOrView(Browser &b) {
    showQuestion(b);
    awaitAnswer(b);
    // Before anything else is drawn, in the colours it is drawn in.
    endDefaultColours();
    if (isEnding(b))
        return;
    if (b.openChoice == leaveAnswer) {
        // Back to the listing of the file's directory, as Left leaves the viewer.
        goUp(b);
        drawListingRows(b);
        return;
    }
    if (b.openChoice == 'e') {
        editPath(b, b.currentPath);
        clearHelpRows();
        b.editorReturned = true;
    }
}

// File mode: the edit/view question, then the editor or the viewer.
void runFileStep(Browser &b) {
    if (!b.viewer.fileShown)
        askEditOrView(b);
    if (b.inputGone || b.windowLost)
        return;
    if (b.openChoice == 'v') {
        drawViewer(b.viewer, viewPane(b));
        // Staged only: the pass sends the screen once, after the path line.
        stageBoth(b);
    }
}

void returnFromEditor(Browser &b) {
    goUp(b);
    b.editorReturned = false;
    drawHelpRows(false);
}

// ---- The loop ----

// Up, Down, Page Down and Page Up: the viewer's keys in file mode, the
// listing's otherwise.
void handleMoveKey(Browser &b, int key) {
    if (b.passOnFile) {
        viewerKey(b.viewer, viewPane(b), key);
        return;
    }
    switch (key) {
    case keyUp: moveUpInDirectory(b); break;
    case keyDown: moveDownInDirectory(b); break;
    case keyPageDown: pageDownInDirectory(b); break;
    case keyPageUp: pageUpInDirectory(b); break;
    default: break;
    }
}

// Ctrl-L: a line of the file in the viewer, a place in the listing.
void goTo(Browser &b) {
    if (isFileMode(b))
        handleGoToKey(b);
    else
        goToPlace(b);
}

void dispatchKey(Browser &b, int key) {
    switch (key) {
    case keyCtrlC: endByInterrupt(); break;
    case keyCtrlD: cycleTheme(b); break;
    case keyEnter: openEntry(b); break;
    case keyCtrlN: newFile(b); break;
    case keyCtrlP: copyEntry(b); break;
    case keyCtrlV: pasteCopy(b); break;
    case keyLeft: goUp(b); break;
    case keyRight: openEntry(b); break;
    case keyDown:
    case keyUp:
    case keyPageDown:
    case keyPageUp: handleMoveKey(b, key); break;
    case keyHome:
    case keyEnd:
    case '/':
    case '?':
    case 'g':
    case 'G':
    case 'n':
    case 'N':
    case 'F': handleFindKey(b, key); break;
    case keyDelete:
    case keyF8: trashHighlighted(b); break;
    case keyShiftDelete:
    case 'D': deleteHighlighted(b); break;
    case 'u': restoreTrashedHere(b); break;
    case keyF2:
    case 'r': renameHighlighted(b); break;
    case keyF7:
    case '+': makeDirectoryHere(b); break;
    case '.': toggleHidden(b); break;
    case 's': stepOrder(b); break;
    case 'i': toggleDetails(b); break;
    case keyCtrlL: goTo(b); break;
    case keyF1: showHelp(b, isFileMode(b) ? HelpKeys::viewer : HelpKeys::browser); break;
    case keyResize: followTerminalSize(b, true); break;
    default: break;
    }
}

// Screen readers and braille displays follow the terminal's cursor, hidden
// as it is: while a key is awaited it rests on the highlighted name's first
// cell, or on the first cell of the viewer's first line: by the mode the
// pass drew, not a second look at the path.
void placeCursorForReaders(const Browser &b, bool isViewer) {
    if (isViewer)
        wmove(b.frameWin, 1, viewerColumn);
    else
        wmove(b.frameWin, b.selectedRow + 1, nameColumn);
}

// The first page of the start directory (none for a start file) and the
// help rows, before the first pass.
void loadStartPage(Browser &b) {
    const bool onFile = isFile(b.currentPath);
    b.fileList = newNameArray();
    if (!onFile) {
        holdListingHead(b);
        fillPage(b, 0, pageLimit(b));
    }
    b.listOffset = 0;
    drawHelpRows(true);
    // A start on a file shows nothing but its question until it is answered;
    // a directory that cannot be read says so instead.
    if (!onFile)
        showNotice(NoticeKind::plain, startNotice);
    noteUnreadableDirectory(b);
}

// One pass of the browser loop; false when the loop is to end. Its file
// work (listing, viewing, stat of entries) has no text to keep: a signal
// ends the program at once there, a hung file system's wait included.
bool runPass(Browser &b) {
    setSignalHandling(SignalHandling::endsAtOnce);
    const bool isFileShown = reachShownPath(b);
    b.passOnFile = isFileShown;
    clearRow(stdscr, 3);
    if (isFileShown)
        runFileStep(b);
    else
        drawListingRows(b);
    if (isEnding(b))
        return false; // nothing more to show, on a screen the frame may not fit
    printPathLine(b, "\n");
    b.pathLineShown = true;
    // Placed before the update, so the key read has nothing left to send.
    if (!b.editorReturned)
        placeCursorForReaders(b, isFileShown && b.viewer.fileShown);
    // One update for the whole pass: what was staged goes out in one go.
    stageBoth(b);
    doupdate();
    if (b.editorReturned) {
        returnFromEditor(b);
        return true;
    }
    // The key wait lets the signals in itself, without ending at once.
    setSignalHandling(SignalHandling::held);
    b.lastKey = isFileShown && b.viewer.follow.on ? followUntilKey(b.viewer, viewPane(b))
                                                  : readCommandKey(b.frameWin);
    // A signal caught in the wait ends the program before the key's file
    // work, which would not see it and could wait on a hung file for ever.
    if (b.lastKey == keyGone || isSignalCaught())
        return false;
    // A notice lasts until the next key (a new size is none).
    if (b.lastKey != keyResize)
        clearNotice();
    // The key's work, and the next pass's, till its key wait: a signal ends
    // the program at once there.
    setSignalHandling(SignalHandling::endsAtOnce);
    dispatchKey(b, b.lastKey);
    return !isEnding(b) && !isSignalCaught();
}

} // namespace

// ---- The run ----

int browse(const char *pathArg) {
    static Browser b; // large path buffers: keep them off the stack
    if (!setStartPath(b, pathArg))
        return 1;
    catchHangUpTerminationAndInterrupt();
    // A file-size limit fails a write with EFBIG, as a full disk would,
    // instead of ending the program with the text unsaved.
    signal(SIGXFSZ, SIG_IGN);
    // Ctrl-Z suspends in no mode, as in raw mode, where it is no signal: so
    // curses, finding the stop signal not at its default, leaves its handler
    // alone instead of changing it around every update it sends.
    signal(SIGTSTP, SIG_IGN);
    if (!startScreen(b))
        return 1;
    loadStartPage(b);
    while (runPass(b)) {
    }
    endwin();
    if (b.windowLost) {
        reportLostWindow();
        return 1;
    }
    endOnCaughtSignal();
    return 0;
}
