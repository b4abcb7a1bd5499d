// DosAllocMem and DosFreeMem on the heap (committed, readable, writable, zeroed), with the hook
// that makes a chosen allocation fail.
#include "platform/os2.h"
#include "platform/testhooks.h"

#include <cstdlib>

namespace {

ULONG failingAllocation = 0;  // counts down to the allocation that fails; 0 = none

}  // namespace

void LxTestFailAllocation(ULONG nth) { failingAllocation = nth; }

APIRET DosAllocMem(PVOID* ppb, ULONG cb, ULONG /*flag*/) {
    const bool failing = failingAllocation > 0 && --failingAllocation == 0;
    if (ppb == nullptr || cb == 0) return ERROR_INVALID_PARAMETER;
    *ppb = nullptr;
    if (failing) return ERROR_NOT_ENOUGH_MEMORY;
    *ppb = std::calloc(1, cb);
    return *ppb == nullptr ? ERROR_NOT_ENOUGH_MEMORY : NO_ERROR;
}

APIRET DosFreeMem(PVOID pb) {
    if (pb == nullptr) return ERROR_INVALID_PARAMETER;
    std::free(pb);
    return NO_ERROR;
}
