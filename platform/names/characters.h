// platform/names/: names and characters. UTF-8 characters and their letter case, wildcards,
// DosEditName. Pure functions on text: nothing here touches the file system or calls another
// folder of the layer, and every other folder may call it.
//
// The characters of a name and their letter case, as the layer compares names. Names are
// bytes; a character is a UTF-8 code point, and a byte that is not part of valid UTF-8 is a
// character of its own, so every name can still be matched. Letter case is Unicode simple case
// folding (one code point to one code point), the same for every user whatever the locale.
#pragma once

#include <cstddef>
#include <string_view>

namespace lx {

// The value of a byte that is not part of valid UTF-8: no code point has it, so it equals only
// the same byte.
inline constexpr char32_t kStrayByte = 0x80000000u;

struct Character {
    char32_t value;    // the code point, or kStrayByte | the byte
    std::size_t size;  // its bytes in the text, 1 to 4
};

Character decodeBeyondAscii(std::string_view text, std::size_t at);

// The character that begins at byte `at` (which must be inside the text).
inline Character characterAt(std::string_view text, std::size_t at) {
    const auto byte = static_cast<unsigned char>(text[at]);
    if (byte < 0x80) return {byte, 1};
    return decodeBeyondAscii(text, at);
}

char32_t foldBeyondAscii(char32_t c);

// The folding of a character (A to a, Ä to ä, Ω to ω, Ж to ж, ẞ to ß; ß stays ß, as full
// folding to "ss" would change a name's length). A stray byte stays itself.
inline char32_t foldCase(char32_t c) {
    if (c < 0x80) return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c;
    return foldBeyondAscii(c);
}

inline bool sameLetter(char32_t a, char32_t b) { return a == b || foldCase(a) == foldCase(b); }

// The two names are the same but for letter case. Their lengths in bytes may differ: KELVIN
// SIGN (three bytes) and k (one) are the same letter.
bool equalIgnoringCase(std::string_view a, std::string_view b);

// True when every other spelling of the name is made by changing the case of its ASCII letters:
// it is ASCII and has no letter that a character beyond ASCII folds into (KELVIN SIGN into k,
// LONG S into s). Only such a name can be looked up by trying its spellings.
bool spellingsAreAscii(std::string_view name);

}  // namespace lx
