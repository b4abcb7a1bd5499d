// Raw keyboard input on a terminal. The terminal stays raw from the first keyboard call until the
// process ends, so that a key pressed at any moment of a long walk is there for the next poll;
// whatever ends the process, the user gets the terminal back as it was.
#include "platform/console/terminal.h"

#include "platform/calls/internal.h"

#include <termios.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <cstdlib>

namespace lx {
namespace {

// The terminal the keys come from: standard input, or the controlling terminal while standard
// input is an input list. Set before the first handler is installed.
int input = STDIN_FILENO;

// Read by the signal handlers, so set up completely before the first handler is installed.
struct termios savedMode;
struct termios rawMode;
volatile sig_atomic_t rawActive = 0;

// Signals whose default action ends the process, besides the real-time ones. The faults among
// them are re-raised by the faulting instruction itself when the handler returns. SIGHUP and
// SIGTERM ask for a stop instead once the keyboard is read (stop_signals.cpp), SIGIO is ignored
// from the first share-mode probe on, and NUKO ignores SIGPIPE while it watches its output:
// each is here for the moments before that, and for programs that do neither.
constexpr int kEndingSignals[] = {SIGHUP,  SIGINT,  SIGQUIT, SIGTERM,   SIGPIPE, SIGALRM,  SIGUSR1, SIGUSR2,
                                  SIGXCPU, SIGXFSZ, SIGIO,   SIGPWR,    SIGSYS,  SIGABRT,  SIGSEGV, SIGBUS,
                                  SIGFPE,  SIGILL,  SIGTRAP, SIGVTALRM, SIGPROF, SIGSTKFLT};
constexpr int kMaxSignal = 65;
struct sigaction previousAction[kMaxSignal];

bool isFault(int sig) { return sig == SIGSEGV || sig == SIGBUS || sig == SIGFPE || sig == SIGILL || sig == SIGTRAP; }

// Changing the mode from a background process group would stop the process (SIGTTOU).
bool inForeground() {
    pid_t group = tcgetpgrp(input);
    return group < 0 || group == getpgrp();
}

constexpr char kNotRestored[] = "ERROR: cannot give the terminal back its settings; \"stty sane\" restores them\n";

// Async-signal-safe: tcsetattr from a saved record, tried again when a signal interrupts it,
// and a write to standard error when it fails all the same: a terminal left raw must not look
// like one given back.
void restoreMode() {
    if (!rawActive) return;
    rawActive = 0;
    constexpr int kTries = 16;
    for (int i = 0; i < kTries; ++i) {
        if (tcsetattr(input, TCSANOW, &savedMode) == 0) return;
        if (errno != EINTR) break;
    }
    [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, kNotRestored, sizeof kNotRestored - 1);
}

void enterRawMode() {
    if (rawActive || !inForeground()) return;
    // Marked first: a signal that comes in between then restores a mode that may not have
    // changed yet, which is harmless; the other order could leave the terminal raw.
    rawActive = 1;
    if (retryInterrupted([] { return tcsetattr(input, TCSANOW, &rawMode); }) != 0) rawActive = 0;
}

// Keys come one by one, unechoed and untranslated (Enter is 13, as on OS/2); output keeps its
// processing so that "\n" still ends a line. Ctrl+C and Ctrl+\ are keys, so that they bring up
// the abort question instead of killing a half-done file; Ctrl+Z still suspends, which harms no
// file, and the stop handler gives the terminal back meanwhile.
struct termios makeRawMode(const struct termios& original) {
    struct termios raw = original;
    raw.c_iflag &= ~tcflag_t(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    raw.c_lflag &= ~tcflag_t(ECHO | ECHONL | ICANON | IEXTEN);
    raw.c_cc[VINTR] = _POSIX_VDISABLE;
    raw.c_cc[VQUIT] = _POSIX_VDISABLE;
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    return raw;
}

void onEndingSignal(int sig, siginfo_t* info, void*) {
    int savedErrno = errno;
    restoreMode();
    sigaction(sig, &previousAction[sig], nullptr);
    // A fault raised by the kernel comes again from the same instruction, now to the previous
    // handler (a sanitizer's, or the default). Any other is sent again; it stays pending until
    // this handler returns.
    if (!(isFault(sig) && info != nullptr && info->si_code > 0)) raise(sig);
    errno = savedErrno;
}

void installStopHandler();

void onStop(int) {
    int savedErrno = errno;
    restoreMode();
    signal(SIGTSTP, SIG_DFL);
    raise(SIGTSTP);
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &stop, nullptr);
    // Here the process has been continued.
    installStopHandler();
    enterRawMode();
    errno = savedErrno;
}

void onContinue(int) {
    int savedErrno = errno;
    enterRawMode();
    errno = savedErrno;
}

bool isIgnored(int sig) {
    struct sigaction current;
    return sigaction(sig, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

void installStopHandler() {
    struct sigaction action {};
    action.sa_handler = onStop;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTSTP, &action, nullptr);
}

void installEndingHandler(int sig) {
    if (sig <= 0 || sig >= kMaxSignal) return;
    struct sigaction action {};
    action.sa_sigaction = onEndingSignal;
    action.sa_flags = SA_SIGINFO | SA_RESTART;
    sigemptyset(&action.sa_mask);
    // A signal ignored when the process started (nohup) stays ignored.
    if (sigaction(sig, nullptr, &previousAction[sig]) != 0 || previousAction[sig].sa_handler == SIG_IGN) return;
    sigaction(sig, &action, nullptr);
}

void installHandlers() {
    for (int sig : kEndingSignals) installEndingHandler(sig);
    // The real-time signals end the process too, unless they are the C library's own.
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) installEndingHandler(sig);
    if (!isIgnored(SIGTSTP)) installStopHandler();
    struct sigaction cont {};
    cont.sa_handler = onContinue;
    cont.sa_flags = SA_RESTART;
    sigemptyset(&cont.sa_mask);
    sigaction(SIGCONT, &cont, nullptr);
}

}  // namespace

bool startRawTerminal(int fd) {
    if (!isatty(fd) || tcgetattr(fd, &savedMode) != 0) return false;
    input = fd;
    rawMode = makeRawMode(savedMode);
    installHandlers();
    std::atexit(restoreMode);
    enterRawMode();
    return true;
}

void restoreTerminal() { restoreMode(); }

void keepTerminalRaw() {
    if (!rawActive) enterRawMode();
}

}  // namespace lx
