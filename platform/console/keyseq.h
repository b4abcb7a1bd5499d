// Inside platform/ only: how the bytes a terminal sends for one key press become one OS/2 key.
#pragma once

#include "platform/os2.h"

#include <cstddef>
#include <string_view>

namespace lx {

// The scan code given to an escape sequence that names no key of the PC keyboard: the sequence
// is still swallowed whole as one extended key, so that its letters never answer a prompt.
inline constexpr UCHAR kUnknownKeyScan = 0xFF;

struct DecodedKey {
    std::size_t length = 0;  // bytes taken from the input; 0 = none yet (more may complete it)
    UCHAR chChar = 0;        // the byte of an ordinary key; 0 for an extended key
    UCHAR chScan = 0;        // the PC scan code of an extended key
    bool extended = false;
};

// The key at the start of `bytes`. An escape sequence that has only begun gives length 0 until
// `complete` says that no more bytes are coming for it; then what has arrived is one key (a lone
// Esc is the key 27).
DecodedKey decodeKey(std::string_view bytes, bool complete);

}  // namespace lx
