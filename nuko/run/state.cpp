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

void printWithPath(const char* format, const char* fullPath) {
    const std::size_t length = std::strlen(fullPath);
    const std::size_t offset = target.displayOffset < 0 ? 0 : std::size_t(target.displayOffset);
    std::printf(format, target.displayDrive, offset <= length ? fullPath + offset : "");
}

}  // namespace nuko
