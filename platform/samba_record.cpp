// Samba's binary user.DOSATTRIB records, rewritten in their own form.
#include "platform/samba_record.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace lx {
namespace {

// Changes the attribute word inside a binary record and carries the body's other data over.
// readLayout checks the form and finds the body; rewriteSambaRecord merges the new bits into the
// word there, then patches a copy or, when the text changes length, builds a new head before the
// old body. A value that readLayout refuses leaves `out` untouched.
constexpr ULONG kWrittenBits = FILE_READONLY | FILE_HIDDEN | FILE_SYSTEM | FILE_ARCHIVED;
constexpr std::uint32_t kAttributeValid = 0x1;

// Rounds up to a multiple of `to`: 5 to a multiple of 4 gives 8, while 4 stays 4.
std::size_t aligned(std::size_t offset, std::size_t to) { return (offset + to - 1) / to * to; }

unsigned read16(std::string_view bytes, std::size_t at) {
    // The casts keep a byte of 0x80 or more from being sign-extended into the higher bits.
    return unsigned(static_cast<unsigned char>(bytes[at])) |
           unsigned(static_cast<unsigned char>(bytes[at + 1])) << 8;
}

std::uint32_t read32(std::string_view bytes, std::size_t at) {
    std::uint32_t word = 0;
    for (int i = 3; i >= 0; --i) word = word << 8 | static_cast<unsigned char>(bytes[at + std::size_t(i)]);
    return word;
}

// Overwrites four bytes that must already be there, whereas write16 appends.
void write32(std::string& bytes, std::size_t at, std::uint32_t word) {
    for (int i = 0; i < 4; ++i) bytes[at + std::size_t(i)] = char(word >> (8 * i) & 0xFF);
}

void write16(std::string& bytes, unsigned word) {
    bytes += char(word & 0xFF);
    bytes += char(word >> 8 & 0xFF);
}

struct Layout {
    std::size_t textLength;
    unsigned version;
    std::size_t body;
};

bool readLayout(std::string_view value, Layout& layout) {
    const std::size_t nul = value.find('\0');
    if (nul == std::string_view::npos) return false;
    // The text may be empty; otherwise it needs "0x" and at least one more character, which is not
    // checked to be a digit.
    if (nul > 0 && (nul < 3 || value[0] != '0' || (value[1] != 'x' && value[1] != 'X'))) return false;
    std::size_t at = aligned(nul + 1, 2);
    if (at + 2 > value.size()) return false;
    layout.version = read16(value, at);
    at = aligned(at + 2, 4);
    // With the text "0x20" the NUL is at 4, the versions at 6 and 8 and the body at 12.
    if (at + 2 > value.size() || read16(value, at) != layout.version) return false;
    layout.body = aligned(at + 2, 4);
    layout.textLength = nul;
    const std::size_t words = layout.version == 1 ? 1 : 2;
    // This bound is what lets the caller read and write the body's words unchecked.
    return layout.version >= 1 && layout.version <= 5 && layout.body + 4 * words <= value.size();
}

}  // namespace

// `value` must not view the bytes of `out`, which is overwritten before the body is copied from
// `value`.
bool rewriteSambaRecord(std::string_view value, ULONG attributes, std::string& out) {
    Layout layout{};
    if (!readLayout(value, layout)) return false;
    std::uint32_t word = read32(value, layout.body + (layout.version == 1 ? 0 : 4));
    // Versions 1 and 2 have no valid-flags word, so their attribute word always counts.
    std::uint32_t valid = layout.version >= 3 ? read32(value, layout.body) : kAttributeValid;
    // A word not marked valid says nothing: only the bits written here count then.
    if ((valid & kAttributeValid) == 0) word = 0;
    // A word of 0x30 with attributes 0x01 becomes 0x11: 0x10 lies outside the written bits and
    // stays.
    word = (word & ~std::uint32_t(kWrittenBits)) | (attributes & kWrittenBits);
    valid |= kAttributeValid;

    // Versions 1 to 3 repeat the word as text; the newer ones keep whatever text they have.
    char text[16] = "";
    if (layout.version <= 3 && layout.textLength > 0) std::snprintf(text, sizeof text, "0x%x", unsigned(word));
    const std::size_t textLength = layout.version <= 3 ? std::strlen(text) : layout.textLength;
    if (textLength == layout.textLength) {
        out.assign(value);
        if (layout.version <= 3) std::memcpy(out.data(), text, textLength);
    } else {
        // A text of another length moves the binary part; it is laid out again as Samba does.
        out.assign(text, textLength + 1);
        // These paddings must match the steps of readLayout, or the result could not be read back.
        out.resize(aligned(out.size(), 2), '\0');
        write16(out, layout.version);
        out.resize(aligned(out.size(), 4), '\0');
        write16(out, layout.version);
        out.resize(aligned(out.size(), 4), '\0');
        const std::size_t shift = out.size();
        out.append(value.substr(layout.body));
        layout.body = shift;
    }
    const std::size_t newWordAt = layout.body + (layout.version == 1 ? 0 : 4);
    write32(out, newWordAt, word);
    // In versions 1 and 2 the body's first word is something else and must not be overwritten with
    // the flags.
    if (layout.version >= 3) write32(out, layout.body, valid);
    return true;
}

}  // namespace lx
