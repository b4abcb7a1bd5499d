// /U: patterns: files whose name matches one of them are never touched.
#include "nuko/select/select.h"

#include "nuko/core/ascii.h"
#include "nuko/core/paths.h"

#include <cstring>

namespace nuko {

namespace {

constexpr ULONG kEditLevel = 1;  // the editing rules of OS/2 2.0

}  // namespace

ExcludeParse addExcludePattern(const char* text) {
    OptionList<TextSlot255>& list = settings.excludePatterns;
    if (list.count >= kListCapacity) return ExcludeParse::TooManyPatterns;
    char drive[3];
    char directory[kPartBuffer];
    char baseName[kPartBuffer];
    char extension[kPartBuffer];
    const USHORT parts = splitPath(text, drive, directory, baseName, extension);
    if ((parts & (kPartDrive | kPartDirectory)) != 0) return ExcludeParse::PatternHasPath;
    // A pattern cut short would no longer protect the names it was written for.
    if (parts == kPartTooLong || std::strlen(text) > std::size_t(kPatternMax)) return ExcludeParse::PatternTooLong;
    if ((parts & kPartBaseName) == 0) return ExcludeParse::InvalidValue;
    if (!list.ensureBlock()) return ExcludeParse::NoMemory;
    copyCut(list.entries[list.count].text, text, kPatternMax);
    ++list.count;
    return ExcludeParse::Stored;
}

bool isExcluded(const char* path) {
    const char* separator = std::strrchr(path, '\\');
    if (separator == nullptr || separator[1] == '\0') return false;
    return isExcludedName(separator + 1);
}

bool isExcludedName(const char* name) {
    if (name[0] == '\0') return false;
    // The name is edited by each pattern; it matches when the edit gives the name back.
    char* edited = nameScratch();
    const OptionList<TextSlot255>& list = settings.excludePatterns;
    for (short i = 0; i < list.count; ++i) {
        // An edit that fails (its result would not fit) is no match; the patterns after it
        // are still tried, or a file they protect would be deleted.
        if (DosEditName(kEditLevel, name, list.entries[i].text, reinterpret_cast<PBYTE>(edited), kPathBuffer) !=
            NO_ERROR)
            continue;
        if (equalIgnoringCase(edited, name)) return true;
    }
    return false;
}

}  // namespace nuko
