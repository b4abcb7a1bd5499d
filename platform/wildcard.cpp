// Wildcards, as OS/2 matches them, on the characters of UTF-8 names.
#include "platform/wildcard.h"

#include "platform/characters.h"

namespace lx {
namespace {

// The name as it is, or with the period OS/2 sees at the end of a name that has none.
struct Name {
    std::string_view text;
    bool withPeriod;
    std::size_t size() const { return text.size() + (withPeriod ? 1 : 0); }
    Character operator[](std::size_t at) const { return at < text.size() ? characterAt(text, at) : Character{'.', 1}; }
};

bool matchesOne(char32_t wanted, char32_t actual) {
    if (wanted == '?') return actual != '.';
    return sameLetter(wanted, actual);
}

// Greedy, going back to the last `*` on a mismatch: linear in practice, never exponential.
// Positions are byte offsets, always at the start of a character.
bool matches(std::string_view pattern, Name name) {
    std::size_t p = 0;
    std::size_t n = 0;
    std::size_t starAt = std::string_view::npos;
    std::size_t starName = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            starAt = p++;
            starName = n;
            continue;
        }
        const Character actual = name[n];
        if (p < pattern.size()) {
            const Character wanted = characterAt(pattern, p);
            if (matchesOne(wanted.value, actual.value)) {
                p += wanted.size;
                n += actual.size;
                continue;
            }
        }
        if (starAt == std::string_view::npos) return false;
        p = starAt + 1;
        starName += name[starName].size;
        n = starName;
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

}  // namespace

bool matchesWildcard(std::string_view pattern, std::string_view name) {
    if (matches(pattern, Name{name, false})) return true;
    return name.find('.') == std::string_view::npos && matches(pattern, Name{name, true});
}

}  // namespace lx
