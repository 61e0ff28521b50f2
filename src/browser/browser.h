// The browser's run: the screen set up, the listing of the start path and
// one pass per key until the user or the terminal ends it.
#pragma once

// Browses pathArg (nullptr for "/") until "q", the terminal's loss or a
// signal; returns the exit status (1 when the start path or a window could
// not be had). A caught signal ends the program with that signal instead.
int browse(const char *pathArg);
