// When nobody can press a key (standard input a pipe or a file, no terminal), Ctrl+C and the
// signals a session or a service manager sends are the only way to stop a run. The first asks
// for the abort, which the program takes at its next abort check, so that the block being
// written or the entry being deleted is finished and the run ends with its summary; a second
// one ends the process at once, as the signal would have.
#include "platform/console/stop_signals.h"
#include "platform/os2.h"

#include <atomic>
#include <cerrno>
#include <csignal>

namespace lx {
namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Set by the handler, read by every thread of a walk.
std::atomic<int> requested = 0;
static_assert(std::atomic<int>::is_always_lock_free);
bool installed = false;

void onStopSignal(int sig) {
    const int savedErrno = errno;
    if (requested) {
        // Taken once the handler returns, by the default action: the process ends.
        signal(sig, SIG_DFL);
        raise(sig);
    }
    requested = 1;
    errno = savedErrno;
}

}  // namespace

void catchStopSignals() {
    if (installed) return;
    installed = true;
    for (int sig : kStopSignals) {
        struct sigaction previous {};
        if (sigaction(sig, nullptr, &previous) != 0 || previous.sa_handler == SIG_IGN) continue;
        struct sigaction action {};
        action.sa_handler = onStopSignal;
        // Work in hand goes on through the signal: a write or a read is taken up again.
        action.sa_flags = SA_RESTART;
        sigemptyset(&action.sa_mask);
        for (int other : kStopSignals) sigaddset(&action.sa_mask, other);
        sigaction(sig, &action, nullptr);
    }
}

bool stopRequested() { return requested != 0; }

}  // namespace lx

bool LxStopRequested() { return lx::stopRequested(); }
