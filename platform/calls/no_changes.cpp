// A dry run's promise, kept where every change is made: once LxRefuseChanges has been called,
// each call that would change the file system asks changesRefused() first and does nothing.
// Whatever the program above does by mistake in a dry run, it cannot delete, write, move or
// re-mode anything.
#include "platform/calls/internal.h"

namespace {
bool refused = false;
}  // namespace

namespace lx {
bool changesRefused() { return refused; }
}  // namespace lx

APIRET LxRefuseChanges() {
    refused = true;
    return NO_ERROR;
}
