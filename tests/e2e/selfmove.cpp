// Loaded before the program in a screen test: memmove (and its fortified
// form) as the C library has it, except that a call from the program's own
// code that moves bytes onto themselves (source equal to destination, bytes
// to move) is told on stderr, as valgrind tells it of a fortified build.

// The shim defines memmove itself: the fortified headers' inline one would
// stand in its way.
#undef _FORTIFY_SOURCE

#include <dlfcn.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>

namespace {

// True when the code at address lies in the program rather than a library.
bool isProgramCode(void *address) {
    Dl_info info{};
    return dladdr(address, &info) != 0 && info.dli_fname != nullptr &&
           std::strstr(info.dli_fname, ".so") == nullptr;
}

void tellSelfMove(void *caller) {
    if (!isProgramCode(caller))
        return;
    static const char text[] = "selfmove: memmove onto itself\n";
    (void)!write(STDERR_FILENO, text, sizeof text - 1);
}

// A byte loop the compiler cannot turn back into a call of memmove.
void *moveBytes(void *dst, const void *src, size_t n) {
    volatile unsigned char *to = static_cast<unsigned char *>(dst);
    const volatile unsigned char *from = static_cast<const unsigned char *>(src);
    if (to < from) {
        for (size_t i = 0; i < n; ++i)
            to[i] = from[i];
    } else {
        for (size_t i = n; i > 0; --i)
            to[i - 1] = from[i - 1];
    }
    return dst;
}

} // namespace

extern "C" void *memmove(void *dst, const void *src, size_t n) {
    if (dst == src && n > 0)
        tellSelfMove(__builtin_return_address(0));
    return moveBytes(dst, src, n);
}

extern "C" void *__memmove_chk(void *dst, const void *src, size_t n, size_t) {
    if (dst == src && n > 0)
        tellSelfMove(__builtin_return_address(0));
    return moveBytes(dst, src, n);
}
