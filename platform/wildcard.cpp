// Wildcards, as OS/2 matches them.
#include "platform/wildcard.h"

namespace lx {
namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// The name as it is, or with the period OS/2 sees at the end of a name that has none.
struct Name {
    std::string_view text;
    bool withPeriod;
    std::size_t size() const { return text.size() + (withPeriod ? 1 : 0); }
    char operator[](std::size_t i) const { return i < text.size() ? text[i] : '.'; }
};

bool matchesOne(char wanted, char actual) {
    if (wanted == '?') return actual != '.';
    return lower(wanted) == lower(actual);
}

// Greedy, going back to the last `*` on a mismatch: linear in practice, never exponential.
bool matches(std::string_view pattern, Name name) {
    std::size_t p = 0;
    std::size_t n = 0;
    std::size_t starAt = std::string_view::npos;
    std::size_t starName = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            starAt = p++;
            starName = n;
        } else if (p < pattern.size() && matchesOne(pattern[p], name[n])) {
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

}  // namespace

bool matchesWildcard(std::string_view pattern, std::string_view name) {
    if (matches(pattern, Name{name, false})) return true;
    return name.find('.') == std::string_view::npos && matches(pattern, Name{name, true});
}

}  // namespace lx
