// The user.DOSATTRIB reader and writer on any stored value. Input: one byte of attributes to
// write, then the value found on the file. The reader yields only hidden, system and archive,
// as the value's text or Samba's attribute word says; the writer's value is read back to the
// bits written, keeps Samba's binary form byte for byte but for the attribute word and its
// valid flag, and is otherwise the text "0x%x" with its NUL.
#include "fuzz/fuzz.h"

#include "platform/calls/internal.h"

#include <cstring>

namespace {

constexpr ULONG kStored = FILE_HIDDEN | FILE_SYSTEM | FILE_ARCHIVED;
constexpr ULONG kWritten = FILE_READONLY | kStored;

std::uint32_t word(std::string_view value, std::size_t at) {
    std::uint32_t w = 0;
    for (int i = 3; i >= 0; --i) w = w << 8 | static_cast<unsigned char>(value[at + std::size_t(i)]);
    return w;
}

bool isBinary(std::string_view value) {
    if (value.size() < 16 || value[0] != '\0') return false;
    const unsigned version = static_cast<unsigned char>(value[2]) | static_cast<unsigned char>(value[3]) << 8;
    return version == 4 || version == 5;
}

// What the value means, worked out here on its own.
ULONG meaning(std::string_view value) {
    if (isBinary(value)) return (word(value, 8) & 1) != 0 ? word(value, 12) & kStored : 0;
    if (value.size() < 3 || value[0] != '0' || (value[1] != 'x' && value[1] != 'X')) return 0;
    ULONG bits = 0;
    for (std::size_t i = 2; i < value.size() && i < 10; ++i) {
        const char c = fuzz::lowerAscii(value[i]);
        const int digit = c >= '0' && c <= '9' ? c - '0' : (c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1);
        if (digit < 0) break;
        bits = bits << 4 | ULONG(digit);
    }
    return bits & kStored;
}

ULONG read(std::string_view value) { return lx::parseDosAttrib(value.data(), value.size()); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const ULONG attributes = data[0];
    // A copy of its own, so that reading past the value is caught.
    const std::string present(fuzz::asText(data + 1, size - 1));

    const ULONG bits = read(present);
    fuzz::require((bits & ~kStored) == 0, "a bit other than hidden, system and archive read");
    fuzz::require(bits == meaning(present), "the value read differs from what it says");

    char out[lx::kDosAttribMax];
    const std::string written(out, lx::dosAttribValue(present.data(), present.size(), attributes, out));
    fuzz::require(read(written) == (attributes & kStored), "the value written reads back to other bits");
    if (isBinary(present) && present.size() <= lx::kDosAttribMax) {
        fuzz::require(written.size() == present.size(), "Samba's value changed its length");
        fuzz::require(
            written.compare(0, 8, present, 0, 8) == 0 && written.compare(16, std::string::npos, present, 16) == 0,
            "Samba's value changed beyond its attribute word");
        fuzz::require(word(written, 8) == (word(present, 8) | 1), "valid flags other than the attribute's added");
        fuzz::require((word(written, 12) & kWritten) == (attributes & kWritten), "attribute word bits");
        if ((word(present, 8) & 1) != 0)
            fuzz::require((word(written, 12) & ~kWritten) == (word(present, 12) & ~kWritten),
                          "Samba's other attribute bits lost");
    } else {
        char text[16];
        const int length = std::snprintf(text, sizeof text, "0x%x", unsigned(attributes & kWritten));
        fuzz::require(written == std::string(text, std::size_t(length) + 1), "the text form");
    }
    // No value at all is written as text.
    fuzz::require(
        read(std::string_view(out, lx::dosAttribValue(nullptr, 0, attributes, out))) == (attributes & kStored),
        "text from nothing");
    return 0;
}
