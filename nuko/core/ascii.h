// The ASCII helpers every step shares. Only the letters A to Z and a to z are folded, whatever
// the locale: names, options and EA names compare the same way on every machine.
#pragma once

#include <string_view>

namespace nuko {

constexpr char asciiUpper(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

constexpr bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A blank or a tab: what separates tokens and surrounds the names of a list.
constexpr bool isBlank(char c) { return c == ' ' || c == '\t'; }

// True when both texts are the same but for the letter case of A to Z; every other byte must
// be equal as it stands.
constexpr bool equalIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (asciiUpper(a[i]) != asciiUpper(b[i])) return false;
    return true;
}

// True when the text begins with the prefix, letter case of A to Z ignored.
constexpr bool startsIgnoringCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && equalIgnoringCase(text.substr(0, prefix.size()), prefix);
}

// 1 when every character is an ASCII digit; the empty text gives 1, so every caller that needs
// a number tests for emptiness itself.
constexpr bool isAllDigits(std::string_view text) {
    for (const char c : text)
        if (!isDigit(c)) return false;
    return true;
}

}  // namespace nuko
