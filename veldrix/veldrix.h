// VELDRIX: shows or changes the read-only, hidden, system and archive attributes of one
// directory.
#pragma once

namespace veldrix {

// The whole program; always returns 0, the exit status.
int run(int argc, char** argv);

}  // namespace veldrix
