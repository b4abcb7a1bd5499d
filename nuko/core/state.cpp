// The records of one run, their start values, and the release of the option lists.
#include "nuko/core/state.h"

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
    release(settings.eaNames);
    release(settings.excludePatterns);
}

}  // namespace nuko
