// Wildcards, as OS/2 matches them, on the characters of UTF-8 names.
#include "platform/names/wildcard.h"

#include "platform/names/characters.h"

#include <cstdint>
#include <cstring>

namespace lx {
namespace {

// Most names and patterns are ASCII, where a character is a byte and letter case is that of A
// to Z: they are matched byte by byte, so that a walk over ASCII names pays nothing for the
// others. Whether a text is ASCII is seen eight bytes at a time.
[[gnu::always_inline]] inline bool isAscii(std::string_view text) {
    const char* data = text.data();
    const std::size_t size = text.size();
    auto word = [data](std::size_t at) {
        std::uint64_t w;
        std::memcpy(&w, data + at, sizeof w);
        return w;
    };
    auto half = [data](std::size_t at) {
        std::uint32_t h;
        std::memcpy(&h, data + at, sizeof h);
        return h;
    };
    std::uint64_t any = 0;
    if (size >= 8) {
        for (std::size_t at = 0; at + 8 < size; at += 8) any |= word(at);
        any |= word(size - 8);  // the last eight bytes, overlapping the word before
    } else if (size >= 4) {
        any = half(0) | half(size - 4);
    } else {
        for (std::size_t at = 0; at < size; ++at) any |= static_cast<unsigned char>(data[at]);
    }
    return (any & 0x8080808080808080u) == 0;
}

// Greedy, going back to the last `*` on a mismatch: linear in practice, never exponential.
// Made for each way of reading the name, so that the usual one never asks for its end.
template <bool withPeriod>
bool matchesAscii(std::string_view pattern, std::string_view text) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c + ('a' - 'A')) : c; };
    const std::size_t size = text.size() + (withPeriod ? 1 : 0);
    auto at = [&](std::size_t i) { return !withPeriod || i < text.size() ? text[i] : '.'; };
    std::size_t p = 0;
    std::size_t n = 0;
    std::size_t starAt = std::string_view::npos;
    std::size_t starName = 0;
    while (n < size) {
        if (p < pattern.size() && pattern[p] == '*') {
            starAt = p++;
            starName = n;
        } else if (p < pattern.size() && (pattern[p] == '?' ? at(n) != '.' : lower(pattern[p]) == lower(at(n)))) {
            ++p;
            ++n;
        } else if (starAt != std::string_view::npos) {
            p = starAt + 1;
            n = ++starName;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

// The same steps on characters. Positions are byte offsets, always at the start of a character.
template <bool withPeriod>
bool matchesCharacters(std::string_view pattern, std::string_view text) {
    const std::size_t size = text.size() + (withPeriod ? 1 : 0);
    auto at = [&](std::size_t i) { return i < text.size() ? characterAt(text, i) : Character{'.', 1}; };
    std::size_t p = 0;
    std::size_t n = 0;
    std::size_t starAt = std::string_view::npos;
    std::size_t starName = 0;
    while (n < size) {
        if (p < pattern.size() && pattern[p] == '*') {
            starAt = p++;
            starName = n;
            continue;
        }
        const Character actual = at(n);
        if (p < pattern.size()) {
            const Character wanted = characterAt(pattern, p);
            if (wanted.value == '?' ? actual.value != '.' : sameLetter(wanted.value, actual.value)) {
                p += wanted.size;
                n += actual.size;
                continue;
            }
        }
        if (starAt == std::string_view::npos) return false;
        p = starAt + 1;
        starName += at(starName).size;
        n = starName;
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

// The name as it is, or with the period OS/2 sees at the end of a name that has none.
template <bool (*asItIs)(std::string_view, std::string_view), bool (*withPeriod)(std::string_view, std::string_view)>
bool matchesEitherWay(std::string_view pattern, std::string_view name) {
    if (asItIs(pattern, name)) return true;
    return name.find('.') == std::string_view::npos && withPeriod(pattern, name);
}

}  // namespace

bool matchesWildcard(std::string_view pattern, std::string_view name) {
    // Stars alone take every name: the mask of a whole directory, met for each of its entries.
    if (!pattern.empty() && pattern.find_first_not_of('*') == std::string_view::npos) return true;
    if (isAscii(name) && isAscii(pattern)) {
        return matchesEitherWay<matchesAscii<false>, matchesAscii<true>>(pattern, name);
    }
    return matchesEitherWay<matchesCharacters<false>, matchesCharacters<true>>(pattern, name);
}

}  // namespace lx
