// LxTestFailStep: one step of the layer made to fail on request, for the tests of what a run
// says when a truncation, a stamp reset, an unlink or the way into a trash fails.
#include "platform/internal.h"
#include "platform/testhooks.h"

#include <cerrno>

namespace {

int armedStep = 0;
int armedError = 0;
ULONG callsLeft = 0;

}  // namespace

void LxTestFailStep(LxFault step, int error, ULONG nth) {
    armedStep = step;
    armedError = error;
    callsLeft = nth;
}

bool lx::faulted(int step) {
    if (callsLeft == 0 || step != armedStep || --callsLeft != 0) return false;
    errno = armedError;
    return true;
}
