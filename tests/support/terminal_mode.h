// The mode a new pseudo-terminal starts in, which every run of a program on one must leave
// behind, however it ends.
#pragma once

#include <termios.h>

namespace support {

termios freshTerminalMode();

// The flags and control characters that a program's raw mode changes.
bool sameMode(const termios& a, const termios& b);

}  // namespace support
