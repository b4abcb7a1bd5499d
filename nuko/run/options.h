// The command line and the environment variable NUKO-DEFAULT-OPTIONS.
#pragma once

#include "nuko/core/state.h"

namespace nuko {

// Shows the help (or the version), takes the Linux long options among the names, checks the
// name arguments (turning their slashes into backslashes in place),
// applies the command-line options, then those of NUKO-DEFAULT-OPTIONS unless /I was given,
// and enforces the one-/O rule. Prints its own messages.
// EndRun: the help or the version was shown; Refused: a message says what was refused.
enum class Options : short { Go = 0, EndRun = -1, Refused = -2 };
Options parseOptions(int argc, char** argv);

}  // namespace nuko
