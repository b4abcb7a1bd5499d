// LxTestFailStep: one step of the layer made to fail on request, for the tests of what a run
// says when a truncation, a stamp reset, an unlink or the way into a trash fails.
#include "platform/calls/internal.h"
#include "platform/testhooks.h"

#include <atomic>
#include <cerrno>

namespace {

// Armed before a run; the threads of a walk count the calls down together.
std::atomic<int> armedStep = 0;
std::atomic<int> armedError = 0;
std::atomic<ULONG> callsLeft = 0;

}  // namespace

void LxTestFailStep(LxFault step, int error, ULONG nth) {
    armedStep = step;
    armedError = error;
    callsLeft = nth;
}

bool lx::faulted(int step) {
    if (step != armedStep) return false;
    ULONG left = callsLeft.load();
    do {
        if (left == 0) return false;
    } while (!callsLeft.compare_exchange_weak(left, left - 1));
    if (left != 1) return false;
    errno = armedError;
    return true;
}
