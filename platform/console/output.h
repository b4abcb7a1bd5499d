// How a name is shown on a terminal. Shared inside platform/ and with the tests.
#pragma once

#include "platform/os2.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace lx {

// `text` as a terminal shows it: every control byte (0x00-0x1F, 0x7F), every byte of a C1
// control (U+0080-U+009F) and every byte that is not part of valid UTF-8 becomes "?"; valid
// UTF-8 stays as it is. `out` has as many bytes as `text`.
void showOnTerminal(std::string_view text, std::string& out);

// A write of standard output while the status line is begun: the line is taken off the screen
// first and drawn again after a line end, and all of it goes to `sink` under the screen's lock,
// so that no drawing comes between. False when no status line has begun: the caller writes
// `data` itself.
bool writeAroundStatusLine(const char* data, std::size_t size, bool (*sink)(const char*, std::size_t));

}  // namespace lx
