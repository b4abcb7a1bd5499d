/*
 * Defines the global records that the run's code shares, resets them for a start and frees the
 * option lists' blocks. The two print functions cut a format at its placeholder and write the
 * pieces in order. printWithPath also reads the current target, so its output depends on the name
 * being worked on.
 */
#include "nuko/run/state.h"

#include "nuko/select/select.h"

#include <cstdio>
#include <cstring>

namespace nuko {

Settings settings;
RunCounters counters;
Target target;
RunControl runControl;

void setStartValues(int argc) {
    settings = Settings{};
    counters = RunCounters{};
    target = Target{};
    runControl = RunControl{};
    runControl.firstOptionIndex = static_cast<short>(argc);
}

namespace {
template <typename Entry>
void release(OptionList<Entry>& list) {
    if (list.entries != nullptr) DosFreeMem(list.entries);
    // A null pointer makes a second release do nothing; count keeps its old value.
    list.entries = nullptr;
}
}  // namespace

void releaseOptionLists() {
    release(settings.dateConditions);
    release(settings.sizeConditions);
    release(settings.searchStrings);
    releaseSearchWindow();
    release(settings.eaNames);
    release(settings.excludePatterns);
}

bool isAllDigits(const char* text) {
    for (; *text != '\0'; ++text)
        if (*text < '0' || *text > '9') return false;
    return true;
}

namespace {

void writeText(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stdout); }
void writeName(std::string_view name) { LxWriteName(name.data(), ULONG(name.size())); }

}  // namespace

void printWithPath(const char* format, const char* fullPath) {
    const std::size_t length = std::strlen(fullPath);
    const std::size_t offset = target.displayOffset < 0 ? 0 : std::size_t(target.displayOffset);
    const std::string_view text = format;
    const std::size_t pair = text.find("%s%s");
    // Without a pair, pair is npos and this writes the whole format.
    writeText(text.substr(0, pair));
    if (pair == std::string_view::npos) return;
    writeName(target.displayDrive);
    // With displayOffset 8 and no typed drive, "C:\WORK\A.TXT" shows as "A.TXT"; a path shorter
    // than the offset shows nothing.
    writeName(offset <= length ? std::string_view(fullPath + offset) : std::string_view());
    writeText(text.substr(pair + 4));
}

void printWithName(std::string_view format, std::string_view name) {
    const std::size_t at = format.find("%s");
    writeText(format.substr(0, at));
    if (at == std::string_view::npos) return;
    writeName(name);
    writeText(format.substr(at + 2));
}

}  // namespace nuko
