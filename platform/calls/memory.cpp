// DosAllocMem and DosFreeMem on the heap (committed, readable, writable, zeroed), with the hook
// that makes a chosen allocation fail.
#include "platform/os2.h"
#include "platform/testhooks.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace {

// Armed before a run; the threads of a walk count their allocations together.
std::atomic<ULONG> failingSize = 0;        // the size of the allocation that fails; 0 = none
std::atomic<ULONG> failingAllocation = 0;  // counts the allocations of that size down to the one that fails

// The same fault armed from outside, so that a test can sweep the real programs: the
// environment of the process names the allocation that fails and the file that keeps count.
// Both are inert unless set.
struct ProcessHook {
    unsigned long failAt = 0;         // LX_TEST_FAIL_ALLOCATION: the nth call of the process fails
    const char* countFile = nullptr;  // LX_TEST_ALLOCATION_COUNT: holds the calls made so far
    std::atomic<unsigned long> calls = 0;
};

ProcessHook& processHook() {
    static ProcessHook hook;
    static std::once_flag read;
    std::call_once(read, [] {
        if (const char* n = std::getenv("LX_TEST_FAIL_ALLOCATION")) hook.failAt = std::strtoul(n, nullptr, 10);
        hook.countFile = std::getenv("LX_TEST_ALLOCATION_COUNT");
    });
    return hook;
}

// Rewritten at every call, so the count is there however the process ends.
void keepCount(unsigned long calls, const ProcessHook& hook) {
    const int fd = open(hook.countFile, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return;
    char text[24];
    const int length = std::snprintf(text, sizeof text, "%lu\n", calls);
    if (write(fd, text, std::size_t(length)) != length) {
        // A count that cannot be kept shows as a short file; the test that asked for it fails.
    }
    close(fd);
}

// True when this call is the one a hook makes fail.
bool hookedFailure(ULONG size) {
    bool failing = false;
    if (failingSize != 0 && size == failingSize) {
        ULONG left = failingAllocation.load();
        while (left > 0 && !failingAllocation.compare_exchange_weak(left, left - 1)) {}
        failing = left == 1;
    }
    ProcessHook& hook = processHook();
    const unsigned long calls = ++hook.calls;
    if (hook.failAt != 0 && calls == hook.failAt) failing = true;
    if (hook.countFile != nullptr) keepCount(calls, hook);
    return failing;
}

}  // namespace

void LxTestFailAllocation(ULONG bytes, ULONG nth) {
    failingSize = bytes;
    failingAllocation = bytes == 0 ? 0 : nth;
}

APIRET DosAllocMem(PVOID* ppb, ULONG cb, ULONG /*flag*/) {
    const bool failing = hookedFailure(cb);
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
