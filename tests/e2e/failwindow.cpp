// Loaded before curses in a screen test: refuses the n-th window created at
// one place on the screen, as curses refuses one when it has no memory. The
// place and n come from DIRPAD_TEST_FAIL_WINDOW as "top left n".

#include <curses.h>
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

namespace {

using NewWindow = WINDOW *(*)(int, int, int, int);

struct FailSpec {
    int top = -1;
    int left = -1;
    int nth = 0;
};

FailSpec readSpec() {
    FailSpec spec;
    const char *text = std::getenv("DIRPAD_TEST_FAIL_WINDOW");
    if (text == nullptr || std::sscanf(text, "%d %d %d", &spec.top, &spec.left, &spec.nth) != 3)
        return FailSpec{};
    return spec;
}

} // namespace

extern "C" WINDOW *newwin(int rows, int cols, int top, int left) {
    static const auto real = reinterpret_cast<NewWindow>(dlsym(RTLD_NEXT, "newwin"));
    static const FailSpec spec = readSpec();
    static int seen = 0;
    if (top == spec.top && left == spec.left && ++seen == spec.nth)
        return nullptr;
    return real(rows, cols, top, left);
}
