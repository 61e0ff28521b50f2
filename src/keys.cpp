// The key-read wrappers: one read that tells when the terminal is gone, and
// the read for text input that drops what curses could not decode.

#include "keys.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

// Bytes of an escape sequence after its "[" or "O": parameter and
// intermediate bytes, then the final byte that ends it.
bool isSequenceInnerByte(int key) {
    return key >= 0x20 && key <= 0x3f;
}

bool isSequenceFinalByte(int key) {
    return key >= 0x40 && key <= 0x7e;
}

// Waits until standard input is ready; a signal (a resize among them) ends
// the wait early.
void waitForInput() {
    pollfd pfd{STDIN_FILENO, POLLIN, 0};
    ppoll(&pfd, 1, nullptr, nullptr);
}

// The next key if one is there within ms milliseconds, ERR otherwise.
int readKeyWithin(WINDOW *win, int ms) {
    wtimeout(win, ms);
    const int key = wgetch(win);
    if (key == ERR && isInputGone())
        return keyGone;
    return key;
}

// Reads the rest of a sequence after its introducer, "[" or "O". ERR when
// it ended or stopped coming; keyPadEnter for Esc O M, which terminals
// send for the keypad's Enter whether or not their description names it;
// otherwise the key that broke it off, which is the caller's to handle.
int readSequenceRest(WINDOW *win, int introducer) {
    bool bare = true; // no parameter bytes so far
    for (;;) {
        const int key = readKeyWithin(win, get_escdelay());
        if (isSequenceFinalByte(key))
            return introducer == 'O' && bare && key == 'M' ? keyPadEnter : ERR;
        if (!isSequenceInnerByte(key))
            return key;
        bare = false;
    }
}

} // namespace

bool isInputGone() {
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

int readKey(WINDOW *win) {
    // Curses only looks; the wait is a poll, so that a descriptor another
    // program left non-blocking cannot turn it into a spin.
    nodelay(win, TRUE);
    for (;;) {
        const int key = wgetch(win);
        if (key != ERR)
            return key;
        if (isInputGone())
            return keyGone;
        waitForInput();
    }
}

int readTypedKey(WINDOW *win) {
    int key = readKey(win);
    while (key == keyEscape) {
        // Curses has waited the escape delay for a sequence after the Esc
        // already: what it gathered is there at once.
        key = readKeyWithin(win, 0);
        if (key == '[' || key == 'O')
            key = readSequenceRest(win, key);
        if (key == ERR)
            key = readKey(win);
    }
    return key;
}
