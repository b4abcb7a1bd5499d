// The records of one run, their start values, and the release of the option lists.
#include "nuko/core/state.h"

namespace nuko {

Settings settings;
RunCounters counters;
Target target;
RunControl runControl;
RunStorage runStorage;

void setStartValues(int argc) {
    settings = Settings{};
    counters = RunCounters{};
    target = Target{};
    runControl = RunControl{};
    runControl.firstOptionIndex = static_cast<short>(argc);
}

void releaseOptionLists() {
    settings.dateConditions.release();
    settings.sizeConditions.release();
    settings.searchStrings.release();
    runStorage.searchWindow = MemoryBlock();
    settings.eaNames.release();
    settings.excludePatterns.release();
}

}  // namespace nuko
