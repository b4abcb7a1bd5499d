// OS2_DRIVES. Input: the variable's text. Exactly the letters of readable entries are drives
// (C: always is one), each root is an absolute Linux directory in its plain form (no empty,
// "." or ".." component, no trailing slash but for "/" itself) and names the same directory
// as the entry wrote; the last entry for a letter counts; a root given again as an entry maps
// to itself; and the current disk, when there is one, is a mapped drive.
#include "fuzz/fuzz.h"

#include "platform/walk/drives.h"

#include <array>

namespace {

bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The entries' letters and texts, as a user reads the variable.
std::array<std::string, 26> readableEntries(std::string_view text) {
    std::array<std::string, 26> entries;
    for (;;) {
        const std::size_t end = text.find(';');
        std::string_view entry = text.substr(0, end);
        while (!entry.empty() && (entry[0] == ' ' || entry[0] == '\t')) entry.remove_prefix(1);
        if (entry.size() >= 3 && isLetter(entry[0]) && entry[1] == '=' && entry[2] == '/')
            entries[std::size_t(fuzz::upperAscii(entry[0]) - 'A')] = std::string(entry.substr(2));
        if (end == std::string_view::npos) return entries;
        text.remove_prefix(end + 1);
    }
}

bool isPlainRoot(const std::string& root) {
    if (root == "/") return true;
    if (root.empty() || root[0] != '/' || root.back() == '/') return false;
    std::size_t at = 1;
    while (at <= root.size()) {
        const std::size_t end = std::min(root.find('/', at), root.size());
        const std::string_view part(root.data() + at, end - at);
        if (part.empty() || part == "." || part == "..") return false;
        at = end + 1;
    }
    return true;
}

// The components of a path after "." and ".." are applied, as the kernel would apply them to
// a path without links.
std::vector<std::string> applied(std::string_view path) {
    std::vector<std::string> parts;
    while (!path.empty()) {
        const std::size_t slash = path.find('/');
        const std::string_view part = path.substr(0, slash);
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
            continue;
        }
        parts.emplace_back(part);
    }
    return parts;
}

std::array<std::string, 26> roots() {
    std::array<std::string, 26> out;
    const ULONG mapped = lx::mappedDrives();
    for (int i = 0; i < 26; ++i) {
        std::string root;
        const bool found = lx::driveRoot(char('A' + i), root);
        fuzz::require(found == ((mapped >> i & 1) != 0), "driveRoot and mappedDrives disagree");
        if (found) out[std::size_t(i)] = root;
        std::string lower;
        fuzz::require(lx::driveRoot(char('a' + i), lower) == found && lower == root, "a small drive letter");
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fuzz::EnvironmentValue drives("OS2_DRIVES");
    const std::string text = fuzz::cString(fuzz::asText(data, size));
    drives.set(text);
    const std::array<std::string, 26> entries = readableEntries(text);
    const std::array<std::string, 26> mapped = roots();

    for (std::size_t i = 0; i < 26; ++i) {
        const bool expected = !entries[i].empty() || i == 'C' - 'A';
        fuzz::require(!mapped[i].empty() == expected, "a drive mapped or lost against its entry");
        if (mapped[i].empty()) continue;
        fuzz::require(isPlainRoot(mapped[i]), "a root not in its plain form");
        const std::string written = entries[i].empty() ? std::string("/") : entries[i];
        fuzz::require(applied(mapped[i]) == applied(written), "a root names another directory than its entry");
    }

    std::string again;
    for (std::size_t i = 0; i < 26; ++i)
        if (!mapped[i].empty()) again += std::string(1, char('A' + i)) + "=" + mapped[i] + ";";
    drives.set(again);
    fuzz::require(roots() == mapped, "the roots given again map elsewhere");

    drives.set(text);
    char letter = 0;
    if (lx::currentDrive(letter) == NO_ERROR)
        fuzz::require(letter >= 'A' && letter <= 'Z' && !mapped[std::size_t(letter - 'A')].empty(),
                      "the current disk is not a drive");
    return 0;
}
