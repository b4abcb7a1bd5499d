// Names on standard output. A pipe or a file gets every byte as it is; a terminal would take
// the control bytes of a file name as commands (retitle the window, clear the screen, forge a
// line, redraw a question, turn a name around), so there each control character, C1 control,
// bidirectional or zero-width format character and byte that is not part of valid UTF-8 is
// shown as one "?", as ls and find show it.
#include "platform/console/output.h"

#include <cstdio>
#include <cstring>

namespace lx {
namespace {

bool isContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// The length of the valid UTF-8 sequence at the start of text, 0 when there is none: no
// overlong form, no surrogate, nothing above U+10FFFF.
std::size_t sequenceLength(std::string_view text) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    if (text.size() < length) return 0;
    if (byte(1) < low || byte(1) > high) return 0;
    for (std::size_t i = 2; i < length; ++i)
        if (!isContinuation(byte(i))) return 0;
    return length;
}

char32_t codePoint(std::string_view sequence) {
    const auto byte = [&](std::size_t i) { return char32_t(static_cast<unsigned char>(sequence[i])); };
    constexpr char32_t kLeadBits[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
    char32_t point = byte(0) & kLeadBits[sequence.size()];
    for (std::size_t i = 1; i < sequence.size(); ++i) point = (point << 6) | (byte(i) & 0x3F);
    return point;
}

// Characters that steer a terminal or hide what a name says: the C1 controls, and the
// bidirectional and zero-width format characters, which can make a name read as another.
bool isHiddenControl(std::string_view sequence) {
    const char32_t c = codePoint(sequence);
    return (c >= 0x80 && c <= 0x9F) || c == 0x061C || (c >= 0x200B && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) ||
           c == 0x2060 || (c >= 0x2066 && c <= 0x2069) || c == 0xFEFF;
}

}  // namespace

void showOnTerminal(std::string_view text, std::string& out) {
    out.clear();
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            out += c < 0x20 || c == 0x7F ? '?' : char(c);
            ++i;
            continue;
        }
        const std::size_t length = sequenceLength(text.substr(i));
        const std::string_view sequence = text.substr(i, length);
        if (length == 0 || isHiddenControl(sequence)) {
            // One "?" for each character: a C1 control or a format character is one, and so
            // is a byte that belongs to no valid sequence.
            out += '?';
            i += length == 0 ? 1 : length;
            continue;
        }
        out += sequence;
        i += length;
    }
}

}  // namespace lx

ULONG LxShownName(const char* text, ULONG length, char* out) {
    static const bool terminal = LxQueryOutputTerminal(nullptr) == NO_ERROR;
    if (!terminal) {
        std::memcpy(out, text, length);
        return length;
    }
    thread_local std::string shown;
    lx::showOnTerminal(std::string_view(text, length), shown);
    std::memcpy(out, shown.data(), shown.size());
    return ULONG(shown.size());
}

void LxWriteName(const char* text, ULONG length) {
    if (length == 0) return;  // an empty name may come without its bytes
    // Asked once: a walk prints name after name, and standard output stays what it was.
    static const bool terminal = LxQueryOutputTerminal(nullptr) == NO_ERROR;
    if (!terminal) {
        std::fwrite(text, 1, length, stdout);
        return;
    }
    // Kept from call to call: a walk prints name after name.
    thread_local std::string shown;
    lx::showOnTerminal(std::string_view(text, length), shown);
    std::fwrite(shown.data(), 1, shown.size(), stdout);
}
