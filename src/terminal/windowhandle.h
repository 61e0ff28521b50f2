// Owns one curses window and deletes it on every way out: the editor's
// window and key pad, the prompt's box and field, the help box, the
// too-small notice.
#pragma once

#include <curses.h>

#include <memory>

struct WindowCloser {
    void operator()(WINDOW *win) const { delwin(win); }
};
using WindowHandle = std::unique_ptr<WINDOW, WindowCloser>;
