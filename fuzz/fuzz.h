// What the harnesses share: the input taken as text, output that goes nowhere, and the check
// that turns a broken invariant into a finding (libFuzzer saves the input that caused it).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace fuzz {

// A broken invariant is reported like a crash, with the input kept as an artifact.
inline void require(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
}

inline std::string_view asText(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// The text up to its first zero byte: what a C string made of the input would hold.
inline std::string cString(std::string_view text) { return std::string(text.substr(0, text.find('\0'))); }

// The input cut at each line feed; the last piece is kept even when empty.
inline std::vector<std::string> lines(std::string_view text) {
    std::vector<std::string> out;
    for (;;) {
        const std::size_t end = text.find('\n');
        out.emplace_back(text.substr(0, end));
        if (end == std::string_view::npos) return out;
        text.remove_prefix(end + 1);
    }
}

// The programs print their messages; the harnesses look at results, not at the text, and
// nothing must wait for a key.
inline void quietConsole() {
    if (std::freopen("/dev/null", "w", stdout) == nullptr) std::abort();
    if (std::freopen("/dev/null", "r", stdin) == nullptr) std::abort();
}

// An environment variable set anew for every input. setenv would keep a copy of every value
// it was ever given, so a long run would grow without end; this one value lives in a buffer of
// its own, rewritten in place. Longer values are cut (libFuzzer's inputs are shorter).
class EnvironmentValue {
public:
    explicit EnvironmentValue(std::string_view name) : prefix_(std::string(name) + "=") {}
    void set(std::string_view value) {
        const std::size_t length = std::min(value.size(), sizeof buffer_ - prefix_.size() - 1);
        prefix_.copy(buffer_, prefix_.size());
        value.copy(buffer_ + prefix_.size(), length);
        buffer_[prefix_.size() + length] = '\0';
        if (putenv(buffer_) != 0) std::abort();
    }
    void unset() {
        const std::string name = prefix_.substr(0, prefix_.size() - 1);
        unsetenv(name.c_str());
    }

private:
    std::string prefix_;
    char buffer_[65536];
};

inline char upperAscii(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }
inline char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

inline std::string upperAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = upperAscii(c);
    return out;
}

inline bool sameIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (upperAscii(a[i]) != upperAscii(b[i])) return false;
    return true;
}

}  // namespace fuzz
