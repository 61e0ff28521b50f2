// A curses screen for the fuzz targets: output to /dev/null, input from a
// pipe with no writer, so a key read that finds nothing pushed sees the
// terminal gone instead of waiting.
#pragma once

#include <curses.h>
#include <unistd.h>

#include <cstdio>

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
