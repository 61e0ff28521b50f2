// A curses screen for the fuzz targets: output to /dev/null, input from a
// pipe with no writer, so a key read that finds nothing pushed sees the
// terminal gone instead of waiting.
#pragma once

#include <curses.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

inline void openDummyScreen(int rows, int cols) {
    static SCREEN *screen = nullptr;
    if (screen == nullptr) {
        int ends[2];
        if (pipe(ends) != 0)
            return;
        close(ends[1]);
        dup2(ends[0], STDIN_FILENO);
        close(ends[0]);
        screen = newterm("xterm", std::fopen("/dev/null", "w"), stdin);
    }
    resize_term(rows, cols);
}

// The same terminal made by initscr itself, for a target that runs the
// editor, whose start calls initscr again and must get this screen back:
// TERM xterm, standard output to /dev/null, standard input a pipe with no
// writer. Call once, before anything else touches curses.
inline void openDummyTerminal() {
    int ends[2];
    if (pipe(ends) != 0)
        std::abort();
    close(ends[1]);
    dup2(ends[0], STDIN_FILENO);
    close(ends[0]);
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    dup2(null, STDOUT_FILENO);
    close(null);
    setenv("TERM", "xterm", 1);
    initscr();
}
