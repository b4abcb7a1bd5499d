// splitPath: the drive, the directory up to its last backslash, and the base name and
// extension of what follows.
#include "nuko/core/paths.h"

#include "nuko/core/state.h"

#include <cstring>
#include <string_view>

namespace nuko {

namespace {

// Copies a part into a kPartBuffer-byte output; false when it has more than kPartMax
// characters.
bool copyPart(std::string_view part, char* out) {
    if (part.size() > std::size_t(kPartMax)) return false;
    std::memcpy(out, part.data(), part.size());
    out[part.size()] = '\0';
    return true;
}

bool hasDriveLetter(std::string_view name) {
    if (name.size() < 2 || name[1] != ':') return false;
    const char letter = name[0];
    return (letter >= 'A' && letter <= 'Z') || (letter >= 'a' && letter <= 'z');
}

}  // namespace

USHORT splitPath(const char* name, char* drive, char* directory, char* baseName, char* extension) {
    drive[0] = directory[0] = baseName[0] = extension[0] = '\0';
    USHORT flags = 0;
    const std::string_view whole(name);
    std::string_view rest = whole;

    if (hasDriveLetter(rest)) {
        drive[0] = rest[0];
        drive[1] = ':';
        drive[2] = '\0';
        flags |= kPartDrive;
        rest.remove_prefix(2);
    }

    std::string_view last = rest;
    std::size_t directoryLength = 0;
    if (const std::size_t slash = rest.rfind('\\'); slash != std::string_view::npos) {
        if (!copyPart(rest.substr(0, slash + 1), directory)) return kPartTooLong;
        directoryLength = slash + 1;
        flags |= kPartDirectory;
        last = rest.substr(slash + 1);
    }

    // "." and ".." name directories, never a base name with an extension.
    if (last == "." || last == "..") {
        if (directoryLength + last.size() > std::size_t(kPartMax)) return kPartTooLong;
        std::memcpy(directory + directoryLength, last.data(), last.size());
        directory[directoryLength + last.size()] = '\0';
        flags |= kPartDirectory;
        last = {};
    }

    std::string_view base = last;
    if (const std::size_t dot = last.rfind('.'); dot != std::string_view::npos) {
        if (!copyPart(last.substr(dot), extension)) return kPartTooLong;
        flags |= kPartExtension;
        base = last.substr(0, dot);
    }
    if (!base.empty()) {
        if (!copyPart(base, baseName)) return kPartTooLong;
        flags |= kPartBaseName;
    }

    if (whole.find_first_of("*?") != std::string_view::npos) flags |= kPartWildcard;
    return flags;
}

}  // namespace nuko
