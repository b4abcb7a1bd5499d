// The run sequence of NUKO and the resolution of one name into the Target.
#pragma once

#include "nuko/core/state.h"

namespace nuko {

// The whole program: parse, confirm, process every name, summarise. Always returns 0, the
// exit status.
int runNuko(int argc, char** argv);

enum class Resolution : short { Accepted = 0, Refused = -1 };

// Fills the Target from the name and sets the per-target switches. A Literal name is never a
// mask: its `*` and `?` are characters, and (under the exact spelling the caller set for it)
// each component means only the entry spelled so. Refused: its message has been printed.
Resolution resolveTarget(const char* name, NameForm form);

}  // namespace nuko
