// Wildcard matching and DosEditName. Input: one byte for the size of the edit's target, then
// the pattern, a line feed and the name. A name matches itself (in any letter case) and every
// mask made of "*" alone or "*.*"; an edit succeeds or fails with one of its codes, is never
// longer than 259 characters nor than its target, writes nothing when it fails, "*" and "*.*"
// give every name back unchanged, and a name without wildcards edited by itself stays itself.
#include "fuzz/fuzz.h"

#include "platform/names/wildcard.h"
#include "platform/os2.h"

#include <cstring>

namespace {

constexpr std::size_t kResultMax = CCHMAXPATH - 1;
constexpr unsigned char kUntouched = 0xA5;

// The edit into a target of `targetSize` bytes; the result, or empty with the code.
APIRET edit(const std::string& name, const std::string& pattern, std::size_t targetSize, std::string& result) {
    std::vector<unsigned char> target(targetSize + 1, kUntouched);  // one guard byte past the end
    const APIRET rc = DosEditName(1, name.c_str(), pattern.c_str(), target.data(), ULONG(targetSize));
    fuzz::require(target[targetSize] == kUntouched, "the edit wrote past its target");
    if (rc != NO_ERROR) {
        for (std::size_t i = 0; i < targetSize; ++i) fuzz::require(target[i] == kUntouched, "a failed edit wrote");
        fuzz::require(rc == ERROR_BUFFER_OVERFLOW || rc == ERROR_FILENAME_EXCED_RANGE, "an edit code");
        result.clear();
        return rc;
    }
    const auto* end = static_cast<const unsigned char*>(std::memchr(target.data(), 0, targetSize));
    fuzz::require(end != nullptr, "an edit without its terminating zero");
    result.assign(reinterpret_cast<const char*>(target.data()), std::size_t(end - target.data()));
    fuzz::require(result.size() <= kResultMax && result.size() < targetSize, "an edit longer than its limit");
    return rc;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t targetSize = std::size_t(data[0]) * 2;  // 0 to 510: either side of 260
    const std::string_view text = fuzz::asText(data + 1, size - 1);
    const std::size_t cut = text.find('\n');
    const std::string pattern = fuzz::cString(text.substr(0, cut));
    const std::string name = cut == std::string_view::npos ? std::string() : fuzz::cString(text.substr(cut + 1));

    lx::matchesWildcard(pattern, name);
    if (!name.empty()) {
        fuzz::require(lx::matchesWildcard(name, name), "a name does not match itself");
        fuzz::require(lx::matchesWildcard(fuzz::upperAscii(name), name), "letter case counts in a match");
        const std::size_t stars = 1 + std::size_t(data[0] % 4);
        fuzz::require(lx::matchesWildcard(std::string(stars, '*'), name), "a mask of stars misses a name");
        fuzz::require(lx::matchesWildcard("*.*", name), "*.* misses a name");
    }

    std::string result;
    edit(name, pattern, targetSize, result);
    if (name.size() <= kResultMax) {
        for (const char* all : {"*", "*.*"}) {
            fuzz::require(edit(name, all, CCHMAXPATH, result) == NO_ERROR, "an edit by * fails");
            fuzz::require(result == name, "an edit by * changes the name");
        }
        // Without wildcards a name is its own pattern, as the exclusion test relies on.
        if (name.find_first_of("*?") == std::string::npos)
            fuzz::require(edit(name, fuzz::upperAscii(name), CCHMAXPATH, result) == NO_ERROR &&
                              fuzz::sameIgnoringAsciiCase(result, name),
                          "a name edited by itself is another name");
    }
    return 0;
}
