// Inside platform/ only: SIGINT, SIGTERM and SIGHUP as a request to stop, while no keyboard is
// read from a terminal.
#pragma once

namespace lx {

// Installs the handlers, once; signals ignored when the process started stay ignored. Called
// by the keyboard when it finds no terminal to read keys from.
void catchStopSignals();

// True once a stop was asked for.
bool stopRequested();

}  // namespace lx
