/*
 * Reads the mode of a newly opened pseudo-terminal and compares two modes.
 */
#include "support/terminal_mode.h"

#include <pty.h>
#include <unistd.h>

#include <algorithm>
#include <iterator>

namespace support {

termios freshTerminalMode() {
    int master = -1;
    int slave = -1;
    termios mode{};
    if (::openpty(&master, &slave, nullptr, nullptr, nullptr) == 0) {
        ::tcgetattr(slave, &mode);
        ::close(master);
        ::close(slave);
    }
    // Still all zeros when no pseudo-terminal could be opened.
    return mode;
}

bool sameMode(const termios& a, const termios& b) {
    // The control flags (c_cflag) and line speeds are left out, so modes differing only there
    // count as the same.
    return a.c_lflag == b.c_lflag && a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag &&
           std::equal(std::begin(a.c_cc), std::end(a.c_cc), std::begin(b.c_cc));
}

}  // namespace support
