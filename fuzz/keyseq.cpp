// The decoder of the bytes a terminal sends. Input: the bytes as they arrived. Every call makes
// progress once no more bytes are coming, so a prompt never hangs; a key never depends on the
// bytes after it (the same key comes from its own bytes alone); only an escape sequence that
// has begun may wait for more, and once the input is complete it is one key of everything that
// arrived; an ordinary key is one byte, an extended key has no character; and decoding the
// input piece by piece gives the same keys as decoding it whole.
#include "fuzz/fuzz.h"

#include "platform/console/keyseq.h"

namespace {

constexpr char kEsc = '\x1b';

bool sameKey(const lx::DecodedKey& a, const lx::DecodedKey& b) {
    return a.length == b.length && a.chChar == b.chChar && a.chScan == b.chScan && a.extended == b.extended;
}

void checkKey(std::string_view bytes, bool complete, const lx::DecodedKey& key) {
    fuzz::require(key.length <= bytes.size(), "a key longer than the bytes");
    if (key.length == 0) {
        fuzz::require(!complete || bytes.empty(), "no key although no more bytes are coming");
        fuzz::require(bytes.empty() || bytes[0] == kEsc, "waiting for more after an ordinary byte");
        if (!bytes.empty()) {
            const lx::DecodedKey whole = lx::decodeKey(bytes, true);
            fuzz::require(whole.length == bytes.size() && whole.extended == (bytes.size() > 1),
                          "a sequence cut short is not one key of what arrived");
        }
        return;
    }
    if (key.extended) {
        fuzz::require(key.chChar == 0 && key.chScan != 0 && bytes[0] == kEsc, "an extended key");
    } else {
        fuzz::require(key.length == 1 && key.chChar == static_cast<unsigned char>(bytes[0]), "an ordinary key");
    }
    fuzz::require(sameKey(lx::decodeKey(bytes.substr(0, key.length), true), key), "a key depends on later bytes");
}

// The keys of the whole input, as the keyboard takes them: the bytes so far, more when the
// decoder asks for them, `chunk` bytes at a time.
std::vector<lx::DecodedKey> keysOf(std::string_view input, std::size_t chunk) {
    std::vector<lx::DecodedKey> keys;
    std::size_t start = 0;
    std::size_t arrived = std::min(chunk, input.size());
    while (start < input.size()) {
        const std::string_view pending = input.substr(start, arrived - start);
        const bool complete = arrived == input.size();
        const lx::DecodedKey key = lx::decodeKey(pending, complete);
        checkKey(pending, complete, key);
        if (key.length == 0) {
            arrived = std::min(arrived + chunk, input.size());
            continue;
        }
        keys.push_back(key);
        start += key.length;
        arrived = std::max(arrived, start);
    }
    return keys;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input = fuzz::asText(data, std::min<std::size_t>(size, 4096));
    const std::vector<lx::DecodedKey> whole = keysOf(input, input.size() + 1);
    for (std::size_t chunk : {std::size_t(1), std::size_t(3)}) {
        const std::vector<lx::DecodedKey> pieces = keysOf(input, chunk);
        fuzz::require(pieces.size() == whole.size(), "keys in pieces differ from the keys at once");
        for (std::size_t i = 0; i < whole.size(); ++i)
            fuzz::require(sameKey(pieces[i], whole[i]), "keys in pieces differ from the keys at once");
    }
    return 0;
}
