// The run sequence of NUKO and the resolution of one name into the Target.
#pragma once

#include "nuko/core/state.h"

namespace nuko {

// The whole program: parse, confirm, process every name, summarise. Always returns 0, the
// exit status.
int runNuko(int argc, char** argv);

// Fills the Target from the name and sets the per-target switches. Ok, or Abort when the name
// was refused (its message has been printed).
Result resolveTarget(const char* name);

}  // namespace nuko
