// splitPath: a name as the user typed it, taken apart into drive, directory, base name and
// extension. The option parser, target resolution, the name source and the exclusion patterns
// all split names the same way.
#pragma once

#include "platform/os2.h"

namespace nuko {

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

}  // namespace nuko
