// The key-read wrappers: one read that tells when the terminal is gone, and
// the read for text input that drops what curses could not decode.

#include "keys.h"

#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <initializer_list>

namespace {

volatile sig_atomic_t caughtSignal = 0; // the hang-up or termination caught, 0 for none
sigset_t waitMask;                      // the signal mask while a key read waits
bool isWaitMaskSet = false;             // waitMask holds the caught signals open

void noteSignal(int sig) {
    caughtSignal = sig;
}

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
    ppoll(&pfd, 1, nullptr, isWaitMaskSet ? &waitMask : nullptr);
}

// Lets a held-back hang-up or termination reach its handler: a hang-up
// wakes a waiting read as the input's end and its signal may still wait.
void takeHeldSignals() {
    sigset_t held;
    if (!isWaitMaskSet || sigprocmask(SIG_SETMASK, &waitMask, &held) != 0)
        return;
    sigprocmask(SIG_SETMASK, &held, nullptr);
}

// True when no key will come: the input is gone or a signal ends the run.
bool isReadingOver() {
    if (caughtSignal != 0)
        return true;
    if (!isInputGone())
        return false;
    takeHeldSignals();
    return true;
}

// The next key if one is there within ms milliseconds, ERR otherwise.
int readKeyWithin(WINDOW *win, int ms) {
    if (caughtSignal != 0)
        return keyGone;
    wtimeout(win, ms);
    const int key = wgetch(win);
    if (key == ERR && isReadingOver())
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

void catchHangUpAndTermination() {
    sigset_t caught;
    sigemptyset(&caught);
    for (int sig : {SIGHUP, SIGTERM}) {
        struct sigaction old {};
        if (sigaction(sig, nullptr, &old) != 0 || old.sa_handler == SIG_IGN)
            continue;
        struct sigaction act {};
        act.sa_handler = noteSignal;
        sigemptyset(&act.sa_mask);
        if (sigaction(sig, &act, nullptr) == 0)
            sigaddset(&caught, sig);
    }
    // Held back until a key read waits in ppoll, which lets them in: a
    // signal between the test of the flag and the wait cannot be missed.
    if (sigprocmask(SIG_BLOCK, &caught, &waitMask) != 0)
        return;
    sigdelset(&waitMask, SIGHUP);
    sigdelset(&waitMask, SIGTERM);
    isWaitMaskSet = true;
}

void endOnCaughtSignal() {
    const int sig = caughtSignal;
    if (sig == 0)
        return;
    if (!isendwin())
        endwin();
    signal(sig, SIG_DFL);
    raise(sig); // held back: pending until the mask below lets it in
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, sig);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
    _exit(128 + sig); // not reached: the default action ends the program
}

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
        if (caughtSignal != 0)
            return keyGone;
        const int key = wgetch(win);
        if (key != ERR)
            return key;
        if (isReadingOver())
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

int readCommandKey(WINDOW *win) {
    int key = readKey(win);
    while (key == keyEscape) {
        key = readKeyWithin(win, 0);
        if (key == ERR)
            return keyEscape; // nothing came within the escape delay
        if (key == '[' || key == 'O')
            key = readSequenceRest(win, key);
        if (key == ERR)
            key = readKey(win);
    }
    return key;
}
