// splitPath and collapseDotDirs on any text. splitPath's parts put together give the name back,
// each part within its 255 characters and its flag set exactly when the part is there;
// collapseDotDirs leaves no "\..\" or "\.\" step, never touches the first component or what
// follows the last backslash, fails only where a "\..\" step has nothing to climb out of, and
// collapsing its result again changes nothing.
#include "fuzz/fuzz.h"

#include "nuko/core/paths.h"
#include "nuko/walk/walk.h"

#include <cstring>

namespace {

// Runs one split and tests the four parts against the name itself, so no second splitter is needed
// to know the right answer.
void checkSplit(const std::string& name) {
    char drive[3];
    char directory[nuko::kPartBuffer];
    char baseName[nuko::kPartBuffer];
    char extension[nuko::kPartBuffer];
    const USHORT parts = nuko::splitPath(name.c_str(), drive, directory, baseName, extension);
    // This code ends the check before the buffers are read. It is accepted only for a name of 256
    // characters or more, as no part can be longer than the whole name.
    if (parts == nuko::kPartTooLong) {
        fuzz::require(name.size() > std::size_t(nuko::kPartMax), "too long a part in a short name");
        return;
    }
    const std::string_view d = drive, dir = directory, base = baseName, ext = extension;
    fuzz::require(dir.size() <= std::size_t(nuko::kPartMax) && base.size() <= std::size_t(nuko::kPartMax) &&
                      ext.size() <= std::size_t(nuko::kPartMax),
                  "a part longer than 255 characters");
    // The later checks lean on this one: once the parts joined in this order equal the name, a
    // rule about one part fixes where the name was cut.
    fuzz::require(std::string(d) + std::string(dir) + std::string(base) + std::string(ext) == name,
                  "the parts do not make the name");
    fuzz::require(((parts & nuko::kPartDrive) != 0) == !d.empty(), "drive flag");
    fuzz::require(((parts & nuko::kPartDirectory) != 0) == !dir.empty(), "directory flag");
    fuzz::require(((parts & nuko::kPartBaseName) != 0) == !base.empty(), "base name flag");
    fuzz::require(((parts & nuko::kPartExtension) != 0) == !ext.empty(), "extension flag");
    // Unlike the four flags above, this one stands for no part of its own, so it is compared with
    // the whole name.
    fuzz::require(((parts & nuko::kPartWildcard) != 0) == (name.find_first_of("*?") != std::string::npos),
                  "wildcard flag");
    if (!d.empty()) fuzz::require(d.size() == 2 && d[1] == ':', "drive form");
    fuzz::require(base.find_first_of("\\") == std::string_view::npos && ext.find('\\') == std::string_view::npos,
                  "a backslash in the base name or extension");
    // One period at most, at the front, puts the cut at the last period: "a.b.c" has to give "a.b"
    // and ".c".
    if (!ext.empty()) fuzz::require(ext[0] == '.' && ext.find('.', 1) == std::string_view::npos, "extension form");
    if (!base.empty() && ext.empty())
        fuzz::require(base.find('.') == std::string_view::npos, "period in the base name");
    if (!dir.empty() && dir.back() != '\\') {
        // The last component, when it is "." or "..", belongs to the directory.
        const std::size_t slash = dir.rfind('\\');
        // For a directory of "\a\.." the last backslash is at 2 and the component is ".."; a bare
        // ".." has no backslash and is taken whole.
        const std::string_view last = slash == std::string_view::npos ? dir : dir.substr(slash + 1);
        fuzz::require(last == "." || last == "..", "directory without its closing backslash");
        fuzz::require(base.empty() && ext.empty(), "a name after . or ..");
    }
}

void checkCollapse(const std::string& original) {
    std::string path = original;
    const bool collapsed = nuko::collapseDotDirs(path.data());
    // The collapse works in place on the characters, so the string still has its old length until
    // it is cut at the new terminating zero.
    path.resize(std::strlen(path.c_str()));
    if (!collapsed) {
        // Tested in one direction only: "C:\a\..\b" holds such a step too and may well succeed.
        fuzz::require(original.find("\\..\\") != std::string::npos, "failed without a parent step");
        return;
    }
    fuzz::require(path.find("\\..\\") == std::string::npos, "a parent step is left");
    fuzz::require(path.find("\\.\\") == std::string::npos, "a current step is left");
    fuzz::require(path.size() <= original.size(), "the path grew");
    const std::size_t firstSlash = original.find('\\');
    if (firstSlash != std::string::npos)
        fuzz::require(path.compare(0, firstSlash + 1, original, 0, firstSlash + 1) == 0, "the first component changed");
    const std::size_t lastSlash = original.rfind('\\');
    const std::string tail = lastSlash == std::string::npos ? original : original.substr(lastSlash + 1);
    // The size test comes first because the subtraction would wrap around for a path shorter than
    // the tail. Without a backslash the tail is the whole text, so together with the length check
    // above nothing may change.
    fuzz::require(path.size() >= tail.size() && path.compare(path.size() - tail.size(), tail.size(), tail) == 0,
                  "the text after the last backslash changed");
    std::string again = path;
    fuzz::require(nuko::collapseDotDirs(again.data()), "a collapsed path fails the second time");
    // Compared as C strings, since the second collapse does not adjust the length of its string
    // either.
    fuzz::require(std::strcmp(again.c_str(), path.c_str()) == 0, "collapsing twice changes the path");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text = fuzz::cString(fuzz::asText(data, size));
    checkSplit(text);
    checkCollapse(text);
    return 0;
}
