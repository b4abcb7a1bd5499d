// Inside platform/ only: SIGTERM and SIGHUP (and SIGINT while no keyboard is read from a
// terminal) as a request to stop, and the same request when standard output's reader is gone.
#pragma once

namespace lx {

// Installs the handlers, once: for SIGINT too when `interruptToo` (no terminal is read: Ctrl+C
// is no key there); signals ignored when the process started stay ignored. Called by the
// keyboard when it starts.
void catchStopSignals(bool interruptToo);

// True once a stop was asked for.
bool stopRequested();

// Asks for the stop as the first signal does, from any thread: standard output's reader has
// gone away.
void requestStop();

// A descriptor that is readable once a stop was asked for, so that a wait for a key ends
// whichever thread the signal came to; -1 before catchStopSignals.
int stopWakeDescriptor();

}  // namespace lx
