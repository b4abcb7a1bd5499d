// The records of one run, their start values, and the release of the option lists.
#include "nuko/core/state.h"

#include "nuko/core/parallel.h"

#include <atomic>
#include <cstring>

namespace nuko {

Settings settings;
// The counters are added to by every thread of a walk, and the records around them are read by
// every thread for every entry: each has cache lines of its own.
alignas(64) RunCounters counters;
alignas(64) Target target;
RunControl runControl;
RunStorage runStorage;
RunOutcome runOutcome;

void setStartValues(int argc) {
    settings = Settings{};
    counters = RunCounters{};
    target = Target{};
    runControl = RunControl{};
    runOutcome = RunOutcome{};
    runControl.firstOptionIndex = static_cast<short>(argc);
    // Taken once, so that every relative /T: point of the run counts from the same moment.
    LxQueryClockSeconds(&runControl.startSeconds);
}

ArgumentRole argumentRole(char** argv, int i) {
    if (i >= 0 && std::size_t(i) < runControl.roles.size()) return runControl.roles[std::size_t(i)];
    return argv[i][0] == '@' ? ArgumentRole::AtList : ArgumentRole::Name;
}

const char* nulListFile(const char* argument) {
    const char* equals = std::strchr(argument, '=');
    return equals != nullptr ? equals + 1 : "";
}

void releaseOptionLists() {
    settings.dateConditions.release();
    settings.sizeConditions.release();
    settings.searchStrings.release();
    runStorage.searchWindow = MemoryBlock();
    settings.eaNames.release();
    settings.excludePatterns.release();
}

void noteFailure() { std::atomic_ref<bool>(runOutcome.failureSaid).store(true); }
void noteNoMemory() { std::atomic_ref<bool>(runOutcome.noMemory).store(true); }
void noteOutputFailure() { std::atomic_ref<bool>(runOutcome.failureSaid).store(true); }
char* nameScratch() {
    thread_local char own[kPathBuffer];
    return parallel::isWorker() ? own : target.nameBuffer;
}

void countFile() { std::atomic_ref<LONG>(counters.filesDeleted).fetch_add(1); }
void countDirectory() { std::atomic_ref<LONG>(counters.dirsRemoved).fetch_add(1); }
void noteRefusal() { runOutcome.refused = true; }

// Lack of memory is a failure even while the options are read; a refusal ends the run before
// any work, so no failure of the work can follow it.
ExitStatus exitStatus() {
    if (runOutcome.noMemory) return ExitStatus::Failed;
    if (runOutcome.refused) return ExitStatus::Refused;
    return runOutcome.failureSaid ? ExitStatus::Failed : ExitStatus::Done;
}

}  // namespace nuko
