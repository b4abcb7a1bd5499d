// The run sequence of NUKO and the resolution of one name into the Target.
#pragma once

#include "nuko/run/state.h"

namespace nuko {

// The whole program: parse, confirm, process every name, summarise. Always returns 0, the
// exit status.
int runNuko(int argc, char** argv);

// PathParts: the flags splitPath returns.
inline constexpr USHORT kPartWildcard = 1;
inline constexpr USHORT kPartExtension = 2;
inline constexpr USHORT kPartBaseName = 4;
inline constexpr USHORT kPartDirectory = 8;
inline constexpr USHORT kPartDrive = 16;
inline constexpr USHORT kPartTooLong = 32;  // returned alone

// Splits a name into drive (3-byte buffer), directory, base name and extension (256-byte
// buffers each), all set to empty first. Returns the PathParts flags.
USHORT splitPath(const char* name, char* drive, char* directory, char* baseName, char* extension);

// Fills the Target from the name and sets the per-target switches. Ok, or Abort when the name
// was refused (its message has been printed).
Result resolveTarget(const char* name);

}  // namespace nuko
