// The Linux long options among NUKO's names: --help, --version, --dry-run and
// --files0-from=FILE, wherever they stand before the first / option. A bare "--" ends them.
#pragma once

#include "nuko/core/state.h"

namespace nuko {

// Go: the run goes on, every name argument's role set in runControl.roles and --dry-run in
// the settings. Help, Version: the first of them asks for it. Refused: an unknown --word or a
// --files0-from without a file; its message is printed and the refusal noted.
enum class LongOptions : short { Go, Help, Version, Refused };
LongOptions takeLongOptions(char** argv);

// A dry run asks nothing (no start question, no prompt) and changes nothing: from here on the
// platform refuses every change, whatever the walk would do.
void beginDryRun();

// True when some name argument gives names: a typed name, an @ list or a --files0-from list.
bool anyNameArgument(char** argv);

}  // namespace nuko
