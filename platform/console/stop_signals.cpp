// Ctrl+C where nobody can press a key (standard input a pipe or a file, no terminal), and the
// signals a session or a service manager sends, on a terminal or not, ask the run to stop. The
// first asks for the abort, which the program takes at its next abort check, so that the block
// being written or the entry being deleted is finished and the run ends with its summary; a
// second one ends the process at once, as the signal would have, with the terminal given back.
#include "platform/console/stop_signals.h"

#include "platform/console/terminal.h"
#include "platform/os2.h"

#include <fcntl.h>
#include <unistd.h>
#include <atomic>
#include <cerrno>
#include <csignal>

namespace lx {
namespace {

// Set by the handler or by a failed write, read by every thread of a walk.
std::atomic<int> requested = 0;
// Set by the handler alone: the next signal ends the process.
std::atomic<int> signalled = 0;
static_assert(std::atomic<int>::is_always_lock_free);
// The wake pipe's ends, written once before the first handler is installed.
std::atomic<int> wakeRead = -1;
std::atomic<int> wakeWrite = -1;
bool installed = false;

void wake() {
    const int fd = wakeWrite.load();
    if (fd < 0) return;
    const char byte = 1;
    // Full already: it is readable, which is all it is for.
    [[maybe_unused]] const ssize_t written = write(fd, &byte, 1);
}

void onStopSignal(int sig) {
    const int savedErrno = errno;
    if (signalled.exchange(1) != 0) {
        // Taken once the handler returns, by the default action: the process ends.
        restoreTerminal();
        signal(sig, SIG_DFL);
        raise(sig);
    }
    requested = 1;
    wake();
    errno = savedErrno;
}

void openWakePipe() {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return;
    wakeRead = ends[0];
    wakeWrite = ends[1];
}

}  // namespace

void catchStopSignals(bool interruptToo) {
    if (installed) return;
    installed = true;
    openWakePipe();
    const int signals[] = {SIGTERM, SIGHUP, SIGINT};
    const int count = interruptToo ? 3 : 2;
    for (int i = 0; i < count; ++i) {
        struct sigaction previous {};
        if (sigaction(signals[i], nullptr, &previous) != 0 || previous.sa_handler == SIG_IGN) continue;
        struct sigaction action {};
        action.sa_handler = onStopSignal;
        // Work in hand goes on through the signal: a write or a read is taken up again.
        action.sa_flags = SA_RESTART;
        sigemptyset(&action.sa_mask);
        for (int other : signals) sigaddset(&action.sa_mask, other);
        sigaction(signals[i], &action, nullptr);
    }
}

bool stopRequested() { return requested != 0; }

void requestStop() {
    if (requested.exchange(1) == 0) wake();
}

int stopWakeDescriptor() { return wakeRead.load(); }

}  // namespace lx

bool LxStopRequested() { return lx::stopRequested(); }
