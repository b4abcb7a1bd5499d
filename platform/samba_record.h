// Samba's binary form of user.DOSATTRIB, written back with only its attribute word changed, so
// that the creation time it keeps (and every other byte) survives a change of attributes.
#pragma once

#include "platform/os2.h"

#include <string>
#include <string_view>

namespace lx {

// When `value` is one of Samba's binary records (versions 1 to 5), `out` is the same record
// with the read-only, hidden, system and archive bits (0x27) of its attribute word set as in
// `attributes` (its other bits kept) and, from version 3 on, its valid flag for that word set;
// versions 1 to 3 also hold the word as "0x%x" text, which is written anew to match. False
// for any other value: the caller writes the text form.
//
// Layout (Samba's NDR): the text and its NUL, padding to an even offset, the version (16
// bits), padding to a multiple of 4, the version again, padding to a multiple of 4, then the
// body: version 1 the attribute word first; version 2 a flags word, then the attribute word;
// versions 3 to 5 the valid-flags word (bit 0: the attribute word is valid), then the
// attribute word, then sizes and times. All little-endian.
bool rewriteSambaRecord(std::string_view value, ULONG attributes, std::string& out);

}  // namespace lx
