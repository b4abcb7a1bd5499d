// How a name is shown on a terminal. Shared inside platform/ and with the tests.
#pragma once

#include "platform/os2.h"

#include <string>
#include <string_view>

namespace lx {

// `text` as a terminal shows it: every control byte (0x00-0x1F, 0x7F), every byte of a C1
// control (U+0080-U+009F) and every byte that is not part of valid UTF-8 becomes "?"; valid
// UTF-8 stays as it is. `out` has as many bytes as `text`.
void showOnTerminal(std::string_view text, std::string& out);

}  // namespace lx
