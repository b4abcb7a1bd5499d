// /U: patterns: files whose name matches one of them are never touched.
#include "nuko/run/run.h"
#include "nuko/select/select.h"

#include <cstring>

namespace nuko {

namespace {

constexpr ULONG kEditLevel = 1;  // the editing rules of OS/2 2.0

char upper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }

// Only the letters A to Z are folded; every other byte must be equal as it stands.
bool sameName(const char* a, const char* b) {
    for (; *a != '\0' && upper(*a) == upper(*b); ++a, ++b) {}
    return *a == '\0' && *b == '\0';
}

}  // namespace

ParseCode addExcludePattern(const char* text) {
    OptionList<TextSlot255>& list = settings.excludePatterns;
    if (list.count >= kListCapacity) return TooManyPatterns;
    char drive[3];
    char directory[kPartBuffer];
    char baseName[kPartBuffer];
    char extension[kPartBuffer];
    const USHORT parts = splitPath(text, drive, directory, baseName, extension);
    if ((parts & (kPartDrive | kPartDirectory)) != 0) return PatternHasPath;
    // A pattern cut short would no longer protect the names it was written for.
    if (parts == kPartTooLong || std::strlen(text) > std::size_t(kPatternMax)) return PatternTooLong;
    if ((parts & kPartBaseName) == 0) return InvalidValue;
    if (!ensureListBlock(list)) return NoMemory;
    copyCut(list.entries[list.count].text, text, kPatternMax);
    ++list.count;
    return Stored;
}

bool isExcluded(const char* path) {
    const char* separator = std::strrchr(path, '\\');
    if (separator == nullptr || separator[1] == '\0') return false;
    const char* name = separator + 1;
    // The name is edited by each pattern; it matches when the edit gives the name back.
    char* edited = target.nameBuffer;
    const OptionList<TextSlot255>& list = settings.excludePatterns;
    for (short i = 0; i < list.count; ++i) {
        // An edit that fails (its result would not fit) is no match; the patterns after it
        // are still tried, or a file they protect would be deleted.
        if (DosEditName(kEditLevel, name, list.entries[i].text, reinterpret_cast<PBYTE>(edited),
                        sizeof target.nameBuffer) != NO_ERROR)
            continue;
        if (sameName(edited, name)) return true;
    }
    return false;
}

}  // namespace nuko
