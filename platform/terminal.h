// Inside platform/ only: the terminal on standard input in raw mode, and its restoration.
#pragma once

namespace lx {

// Puts the terminal on standard input into raw mode for the rest of the process and arranges
// that it is restored at exit, on every signal that ends the process and on a stop (Ctrl+Z);
// after a continue it is raw again. Called once, by the first keyboard call; false when
// standard input is no terminal.
bool startRawTerminal();

// Makes the terminal raw again when it is not (the process was stopped and continued in the
// background, and has since been brought to the foreground). Cheap when nothing is to do.
void keepTerminalRaw();

}  // namespace lx
