// OS/2 wildcard matching, one row per case.
#include <gtest/gtest.h>

#include "platform/names/characters.h"
#include "platform/names/wildcard.h"

#include <random>
#include <string>
#include <vector>

namespace {

struct Case {
    const char* pattern;
    const char* name;
    bool matches;
};

const Case kCases[] = {
    {"*", "README", true},
    {"*", ".profile", true},
    {"*.*", "README", true},
    {"*.*", "a.txt", true},
    {"*.", "README", true},
    {"*.", "a.txt", false},
    {"foo.", "foo", true},
    {"foo.", "FOO", true},
    {"foo", "foo.", false},
    {"foo", "foo", true},
    {"*.TXT", "notes.txt", true},
    {"*.txt", "notes.txt.bak", false},
    {"*.bak", "notes.txt.bak", true},
    {"a?c", "abc", true},
    {"a?c", "a.c", false},
    {"a?c", "ac", false},
    {"??", "ab", true},
    {"??", "abc", false},
    {"*a*b*", "xxaxxbxx", true},
    {"*a*b", "xxaxxbxxc", false},
    {"a*", "", false},
    {"*", "", true},
    {"***x", "abcx", true},
    {"report.doc", "REPORT.DOC", true},
    // Characters are UTF-8 code points, letter case is Unicode simple case folding.
    {"r\xC3\xA9*", "R\xC3\xA9sum", true},
    {"r\xC3\xA9*", "R\xC3\x89sum", true},     // é and É
    {"caf?.txt", "caf\xC3\xA9.txt", true},    // ? is all of é
    {"caf??.txt", "caf\xC3\xA9.txt", false},  // and never half of it
    {"?", "\xF0\x9F\x98\x80", true},          // a character of four bytes
    {"*\xC3\xA9", "caf\xC3\xA9", true},
    {"*\xA9", "caf\xC3\xA9", false},       // a stray byte never matches inside a character
    {"\xCE\xA9*", "\xCF\x89mega", true},   // Ω and ω
    {"\xD0\x96*", "\xD0\xB6urnal", true},  // Ж and ж
    {"\xCF\x83", "\xCF\x82", true},        // σ and final ς fold alike
    {"stra\xC3\x9F"
     "e",
     "STRASSE", false},  // ß is not ss: no full folding
    {"stra\xC3\x9F?", "STRASSE", false},
    {"stra\xC3\x9F"
     "e",
     "STRA\xE1\xBA\x9E"
     "E",
     true},  // ß and capital ẞ
    {"k*",
     "\xE2\x84\xAA"
     "elvin",
     true},                        // KELVIN SIGN folds into k
    {"i*", "\xC4\xB1lik", false},  // no Turkish rule for dotless ı
    {"I", "\xC4\xB0", false},      // nor for dotted İ
    // A text of five to seven bytes whose only letter beyond ASCII is at its end, in the other case.
    {"ABCD\xC3\x89", "abcd\xC3\xA9", true},    // ABCDÉ and abcdé
    {"abcde\xC3\xA9", "ABCDE\xC3\x89", true},  // abcdeé and ABCDEÉ
    {"ABCDk", "abcd\xE2\x84\xAA", true},       // KELVIN SIGN, an ASCII pattern
    {"abcd\xE2\x84\xAA", "ABCDK", true},
    // A byte that is not part of valid UTF-8 is one character of its own.
    {"a?b",
     "a\xFF"
     "b",
     true},
    {"a*", "a\xFF\xFE", true},
    {"\xFF", "\xFF", true},
    {"\xFF", "\xC3\xBF", false},  // not ÿ
    {"?", "\xC3", true},          // a lead byte without its continuation
    {"??",
     "\xC3"
     "a",
     true},
    {"?", "\xE2\x84", false},      // two stray bytes
    {"?", "\xED\xA0\x80", false},  // a surrogate is three stray bytes
    {"?", "\xC0\xAF", false},      // an overlong form is two
};

TEST(Wildcard, Table) {
    for (const Case& c : kCases) {
        EXPECT_EQ(lx::matchesWildcard(c.pattern, c.name), c.matches) << c.pattern << " against " << c.name;
    }
}

// Every position against every other, on decoded characters: slow, and plainly right.
bool referenceMatch(const std::string& pattern, std::string name) {
    auto decode = [](const std::string& text) {
        std::vector<char32_t> out;
        for (std::size_t i = 0; i < text.size();) {
            const lx::Character c = lx::characterAt(text, i);
            out.push_back(c.value);
            i += c.size;
        }
        return out;
    };
    auto dp = [](const std::vector<char32_t>& p, const std::vector<char32_t>& n) {
        // can[i][j]: the first i characters of the pattern match the first j of the name.
        std::vector<std::vector<bool>> can(p.size() + 1, std::vector<bool>(n.size() + 1, false));
        can[0][0] = true;
        for (std::size_t i = 1; i <= p.size(); ++i) {
            for (std::size_t j = 0; j <= n.size(); ++j) {
                if (p[i - 1] == U'*') {
                    can[i][j] = can[i - 1][j] || (j > 0 && can[i][j - 1]);
                } else if (j > 0) {
                    const bool one =
                        p[i - 1] == U'?' ? n[j - 1] != U'.' : lx::foldCase(p[i - 1]) == lx::foldCase(n[j - 1]);
                    can[i][j] = one && can[i - 1][j - 1];
                }
            }
        }
        return bool(can[p.size()][n.size()]);
    };
    if (dp(decode(pattern), decode(name))) return true;
    return name.find('.') == std::string::npos && dp(decode(pattern), decode(name + "."));
}

// Random patterns and names from pieces that meet every rule: ASCII in both cases, letters of
// two and three bytes in both cases, KELVIN SIGN, stray bytes, periods and wildcards.
TEST(Wildcard, AgreesWithAPlainMatcherOnRandomNames) {
    const char* const namePieces[] = {"a",    "A",    "k",   ".", "\xC3\xA9", "\xC3\x89", "\xE2\x84\xAA",
                                      "\xFF", "\xC3", "\xA9"};
    const char* const patternPieces[] = {"a", "A", "K", ".", "\xC3\xA9", "\xC3\x89", "\xFF", "\xA9", "*", "?"};
    std::mt19937 random(14);
    auto make = [&random](const char* const* pieces, std::size_t count) {
        std::string text;
        for (std::size_t i = random() % 7; i > 0; --i) text += pieces[random() % count];
        return text;
    };
    for (int i = 0; i < 20000; ++i) {
        const std::string pattern = make(patternPieces, std::size(patternPieces));
        const std::string name = make(namePieces, std::size(namePieces));
        ASSERT_EQ(lx::matchesWildcard(pattern, name), referenceMatch(pattern, name))
            << "pattern \"" << pattern << "\" against \"" << name << "\"";
    }
}

}  // namespace
