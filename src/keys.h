// Key codes as curses delivers them in keypad mode, and the one key-read
// wrapper that every loop uses, which also tells when the terminal is gone.
#pragma once

#include <curses.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

enum Key : int {
    keyCtrlC = 3,       // editor: quit without saving; prompt: cancel
    keyCtrlD = 4,       // browser: next colour theme
    keyCtrlG = 7,       // editor: backspace
    keyCtrlH = 8,       // editor: backspace
    keyEnter = 10,      // open entry, new line, confirm prompt
    keyCtrlN = 14,      // browser: new file
    keyCtrlP = 16,      // browser: copy the highlighted file
    keyCtrlS = 19,      // editor: save
    keyCtrlV = 22,      // browser: paste
    keyQuit = 113,      // browser: "q" ends the program
    keyDel = 127,       // editor: backspace; prompt: erase
    keyDown = 258,      // KEY_DOWN
    keyUp = 259,        // KEY_UP
    keyLeft = 260,      // KEY_LEFT
    keyRight = 261,     // KEY_RIGHT
    keyHome = 262,      // KEY_HOME
    keyBackspace = 263, // KEY_BACKSPACE
    keyDelete = 330,    // KEY_DC
    keyPageDown = 338,  // KEY_NPAGE
    keyPageUp = 339,    // KEY_PPAGE
    keyResize = 410,    // KEY_RESIZE: not a key; the terminal has a new size
    keyGone = -2,       // not a key: the terminal has gone for good
};

// True when standard input has hung up or reached its end, so no key will
// ever arrive again. A read that failed for another reason (a signal) is
// not final.
inline bool isInputGone() {
    pollfd pfd{STDIN_FILENO, POLLIN, 0};
    if (poll(&pfd, 1, 0) < 0)
        return false;
    if ((pfd.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0)
        return true;
    int pending = 0;
    // Readable with nothing to read is the end of the input. A device such
    // as /dev/null cannot count what it holds: just after a failed read,
    // readable there means a read gives end of file again.
    return (pfd.revents & POLLIN) != 0 &&
           (ioctl(STDIN_FILENO, FIONREAD, &pending) != 0 || pending == 0);
}

// wgetch, except that a failed read on a terminal that is gone gives keyGone.
inline int readKey(WINDOW *win) {
    const int key = wgetch(win);
    if (key == ERR && isInputGone())
        return keyGone;
    return key;
}
