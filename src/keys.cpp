// The key-read wrappers: one read that tells when the terminal is gone, and
// the read for text input that drops what curses could not decode; and the
// one signal handler, with what it keeps to end the program at once
// (caughtSignal, the masks, the terminal's modes and exit sequence).

#include "keys.h"

#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <term.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <initializer_list>

#include "fdhandle.h"

namespace {

volatile sig_atomic_t caughtSignal = 0; // the hang-up, termination or interrupt caught, 0 for none
volatile sig_atomic_t handlingNow = 0;  // a SignalHandling, as the handler reads it
sigset_t waitMask;                      // the signal mask while a key read waits
sigset_t heldMask;                      // the signal mask outside it
bool isWaitMaskSet = false;             // waitMask and heldMask are set
termios shellModes;                     // the terminal's modes before curses
bool isShellModesKept = false;          // shellModes holds them
char exitSequence[256];                 // what ends curses' hold on the terminal
size_t exitLength = 0;                  // its bytes

// Only async-signal-safe calls: the modes and bytes were made ready before.
void restoreTerminalNow() {
    if (isShellModesKept)
        tcsetattr(STDIN_FILENO, TCSANOW, &shellModes);
    if (exitLength > 0)
        (void)!write(STDOUT_FILENO, exitSequence, exitLength);
}

void noteSignal(int sig) {
    caughtSignal = sig;
    if (handlingNow == static_cast<sig_atomic_t>(SignalHandling::stopsFileWork))
        stopFileWork();
    if (handlingNow != static_cast<sig_atomic_t>(SignalHandling::endsAtOnce))
        return;
    restoreTerminalNow();
    // Held while this runs: the default action ends the program as soon as
    // the handler returns.
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(sig, &dfl, nullptr);
    raise(sig);
}

// Appends a terminal capability's string to the exit sequence, when it has one.
void appendCapability(const char *name) {
    const char *value = tigetstr(name);
    if (value == nullptr || value == reinterpret_cast<const char *>(-1))
        return;
    const size_t len = std::strlen(value);
    if (exitLength + len > sizeof exitSequence)
        return;
    std::memcpy(exitSequence + exitLength, value, len);
    exitLength += len;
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

using Clock = std::chrono::steady_clock;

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

// The next key if one is there before the deadline; what curses holds
// already is there even when the deadline has passed.
int readKeyBefore(WINDOW *win, Clock::time_point deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    return readKeyWithin(win, left.count() > 0 ? static_cast<int>(left.count()) : 0);
}

// Reads the rest of a sequence after its introducer, "[" or "O", up to the
// deadline: a byte that comes later is not part of it. ERR when it ended
// or stopped coming; keyPadEnter for Esc O M, which terminals send for the
// keypad's Enter whether or not their description names it; otherwise the
// key that broke it off, which is the caller's to handle.
int readSequenceRest(WINDOW *win, int introducer, Clock::time_point deadline) {
    bool bare = true; // no parameter bytes so far
    for (;;) {
        const int key = readKeyBefore(win, deadline);
        if (isSequenceFinalByte(key))
            return introducer == 'O' && bare && key == 'M' ? keyPadEnter : ERR;
        if (!isSequenceInnerByte(key))
            return key;
        bare = false;
    }
}

// readKey, also telling when the read that gave the key began: the bytes
// of a sequence started by that key come within the escape delay of it.
int readKeyNotingStart(WINDOW *win, Clock::time_point &began) {
    // Curses only looks; the wait is a poll, so that a descriptor another
    // program left non-blocking cannot turn it into a spin.
    nodelay(win, TRUE);
    for (;;) {
        if (caughtSignal != 0)
            return keyGone;
        began = Clock::now();
        const int key = wgetch(win);
        if (key != ERR)
            return key;
        if (isReadingOver())
            return keyGone;
        waitForInput();
    }
}

// The next key past the escape sequences curses did not decode, whose
// bytes are read and dropped; a lone Esc gives keyEscape when loneEsc is
// set and is passed over otherwise.
int readKeyPastSequences(WINDOW *win, bool loneEsc) {
    Clock::time_point began;
    int key = readKeyNotingStart(win, began);
    while (key == keyEscape) {
        // Curses has waited for a sequence after the Esc already, so what
        // it gathered is there at once; the rest has until the escape delay
        // from the Esc runs out, and once curses waited the whole delay no
        // later byte belongs to the sequence.
        const auto deadline = began + std::chrono::milliseconds(get_escdelay());
        key = readKeyWithin(win, 0);
        if (key == ERR && loneEsc)
            return keyEscape; // nothing came within the escape delay
        if (key == '[' || key == 'O')
            key = readSequenceRest(win, key, deadline);
        if (key == ERR)
            key = readKeyNotingStart(win, began);
    }
    return key;
}

} // namespace

void catchHangUpAndTermination() {
    sigset_t caught;
    sigemptyset(&caught);
    isShellModesKept = tcgetattr(STDIN_FILENO, &shellModes) == 0;
    for (int sig : {SIGHUP, SIGTERM, SIGINT}) {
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
    sigprocmask(SIG_SETMASK, nullptr, &heldMask);
    for (int sig : {SIGHUP, SIGTERM, SIGINT})
        sigdelset(&waitMask, sig);
    isWaitMaskSet = true;
}

void noteTerminalExit() {
    exitLength = 0;
    appendCapability("sgr0");
    appendCapability("cnorm");
    appendCapability("rmkx");
    appendCapability("rmcup");
}

SignalHandling setSignalHandling(SignalHandling handling) {
    const auto before = static_cast<SignalHandling>(handlingNow);
    if (!isWaitMaskSet || handling == before)
        return before;
    // Blocked while the handling changes, so the handler sees one or the other.
    sigprocmask(SIG_SETMASK, &heldMask, nullptr);
    if (before == SignalHandling::stopsFileWork)
        resumeFileWork();
    handlingNow = static_cast<sig_atomic_t>(handling);
    if (handling != SignalHandling::held)
        sigprocmask(SIG_SETMASK, &waitMask, nullptr);
    return before;
}

bool isSignalCaught() {
    return caughtSignal != 0;
}

void endOnCaughtSignal() {
    const int sig = caughtSignal;
    if (sig == 0)
        return;
    setSignalHandling(SignalHandling::held);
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
    Clock::time_point began;
    return readKeyNotingStart(win, began);
}

int readTypedKey(WINDOW *win) {
    return readKeyPastSequences(win, false);
}

int readCommandKey(WINDOW *win) {
    return readKeyPastSequences(win, true);
}
