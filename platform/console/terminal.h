// platform/console/: the keyboard and the terminal. The Kbd calls, the keys a terminal sends,
// raw mode, the stop signals while there is no terminal, names written to standard output,
// whether it is a terminal, and the status line kept off every other line there. Calls only
// calls/internal.h (a call interrupted by a signal is made again); no other folder of the
// layer calls it.
//
// Inside platform/ only: the keyboard's terminal in raw mode, and its restoration.
#pragma once

namespace lx {

// Puts the terminal on fd (standard input, or the controlling terminal) into raw mode for the
// rest of the process and arranges that it is restored at exit, on every signal that ends the
// process and on a stop (Ctrl+Z); after a continue it is raw again. Called once, by the first
// keyboard call; false when fd is no terminal.
bool startRawTerminal(int fd);

// Gives the terminal back its settings now, when it is raw; async-signal-safe, for a handler
// that is about to end the process.
void restoreTerminal();

// Makes the terminal raw again when it is not (the process was stopped and continued in the
// background, and has since been brought to the foreground). Cheap when nothing is to do.
void keepTerminalRaw();

}  // namespace lx
