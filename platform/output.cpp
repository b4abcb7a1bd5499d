// Names on standard output. A pipe or a file gets every byte as it is; a terminal would take
// the control bytes of a file name as commands (retitle the window, clear the screen, forge a
// line, redraw a question), so there each byte that is a control character, a C1 control, a
// bidirectional or zero-width format character (which would make a name show as another) or
// not part of valid UTF-8 is shown as "?", as ls and find show it.
#include "platform/output.h"

#include <cstdio>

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

bool isC1Control(std::string_view sequence) {
    return sequence.size() == 2 && static_cast<unsigned char>(sequence[0]) == 0xC2 &&
           static_cast<unsigned char>(sequence[1]) <= 0x9F;
}

// The bidirectional controls and the zero-width characters: invisible, they reorder or hide
// what a terminal shows around them, so that a name could show as another.
bool isFormatCharacter(std::string_view sequence) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(sequence[i]); };
    if (sequence.size() == 2) return byte(0) == 0xD8 && byte(1) == 0x9C;  // U+061C
    if (sequence.size() != 3) return false;
    if (byte(0) == 0xEF) return byte(1) == 0xBB && byte(2) == 0xBF;  // U+FEFF
    if (byte(0) != 0xE2) return false;
    const unsigned char low = byte(2);
    if (byte(1) == 0x80) return (low >= 0x8B && low <= 0x8F) || (low >= 0xAA && low <= 0xAE);  // U+200B-F, 202A-E
    if (byte(1) == 0x81) return low == 0xA0 || (low >= 0xA6 && low <= 0xA9);                   // U+2060, 2066-9
    return false;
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
        if (length == 0 || isC1Control(sequence) || isFormatCharacter(sequence)) {
            // Every byte of it is shown as one "?".
            const std::size_t bytes = length == 0 ? 1 : length;
            out.append(bytes, '?');
            i += bytes;
            continue;
        }
        out += sequence;
        i += length;
    }
}

}  // namespace lx

void LxWriteName(const char* text, ULONG length) {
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
