// UTF-8 decoding and Unicode simple case folding for the layer's name comparisons.
#include "platform/names/characters.h"

#include <cstdint>
#include <cstring>

namespace lx {
namespace {

#include "platform/names/casefold_table.inc"

// The well-formed UTF-8 sequences (The Unicode Standard, table 3-7): the lead byte fixes the
// length and the range of the second byte, so that overlong forms, surrogates and code points
// beyond U+10FFFF are no character but stray bytes.
struct Lead {
    std::size_t size;
    unsigned char secondLow, secondHigh;
    char32_t bits;  // the value bits of the lead byte
};

bool leadOf(unsigned char byte, Lead& lead) {
    if (byte >= 0xC2 && byte <= 0xDF)
        lead = {2, 0x80, 0xBF, byte & 0x1Fu};
    else if (byte == 0xE0)
        lead = {3, 0xA0, 0xBF, 0};
    else if (byte == 0xED)
        lead = {3, 0x80, 0x9F, 0xD};
    else if (byte >= 0xE1 && byte <= 0xEF)
        lead = {3, 0x80, 0xBF, byte & 0x0Fu};
    else if (byte == 0xF0)
        lead = {4, 0x90, 0xBF, 0};
    else if (byte >= 0xF1 && byte <= 0xF3)
        lead = {4, 0x80, 0xBF, byte & 0x07u};
    else if (byte == 0xF4)
        lead = {4, 0x80, 0x8F, 4};
    else
        return false;
    return true;
}

}  // namespace

Character decodeBeyondAscii(std::string_view text, std::size_t at) {
    const auto byte = static_cast<unsigned char>(text[at]);
    const Character stray = {kStrayByte | byte, 1};
    Lead lead;
    if (!leadOf(byte, lead) || text.size() - at < lead.size) return stray;
    const auto second = static_cast<unsigned char>(text[at + 1]);
    if (second < lead.secondLow || second > lead.secondHigh) return stray;
    char32_t value = (lead.bits << 6) | (second & 0x3Fu);
    for (std::size_t i = 2; i < lead.size; ++i) {
        const auto next = static_cast<unsigned char>(text[at + i]);
        if ((next & 0xC0u) != 0x80u) return stray;
        value = (value << 6) | (next & 0x3Fu);
    }
    return {value, lead.size};
}

char32_t foldBeyondAscii(char32_t c) {
    const char32_t page = c >> kFoldPageBits;
    if (page >= kFoldPages) return c;  // stray bytes too
    const std::uint8_t block = kFoldPageBlock[page];
    if (block == 0) return c;
    return char32_t(std::int32_t(c) + kFoldDeltas[kFoldBlocks[block][c & ((1u << kFoldPageBits) - 1)]]);
}

bool equalIgnoringCase(std::string_view a, std::string_view b) {
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() && j < b.size()) {
        const Character x = characterAt(a, i);
        const Character y = characterAt(b, j);
        if (!sameLetter(x.value, y.value)) return false;
        i += x.size;
        j += y.size;
    }
    return i == a.size() && j == b.size();
}

bool spellingsAreAscii(std::string_view name) {
    for (const char c : name) {
        if (static_cast<unsigned char>(c) >= 0x80) return false;
        if (c != '\0' && std::strchr(kFoldsIntoAscii, char(foldCase(char32_t(c)))) != nullptr) return false;
    }
    return true;
}

}  // namespace lx
