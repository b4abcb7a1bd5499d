// Preparing a file before its deletion: overwriting its contents in passes (/O, /O:), and
// giving it a time-derived temporary name with reset time stamps (/O+, /O+:, /O-, /O-:).
#pragma once

#include "nuko/core/state.h"

#include <string>

namespace nuko {

enum class PatternCheck : short { Valid = 0, Invalid = -1 };
PatternCheck validatePattern(const char* text);

// The pattern cursor over overwritePattern: the pass values one after the other.
enum class PatternStep : short { Value = 0, End = -1 };
PatternStep firstPatternByte(BYTE& value);  // always Value
PatternStep nextPatternByte(BYTE& value);

// Ok (done, or nothing to do), Abort (the user confirmed the abort), Failed (overwrite failed).
// A file whose data other names share (hard links) is never written: Failed.
FileWork overwriteFile(const char* path);

// Stores the five-character clock prefix in target.tempPrefix.
void makeTempPrefix();

// A new temporary name (absolute, with drive) in the directory TMP names, or the current
// directory; empty when none can be made.
std::string makeTempName(const char* prefix);

// Overwrites, moves to a temporary name and resets the time stamps. deleteName always points at
// target.nameBuffer, which holds the name to delete. Ok (whether or not the move succeeded), or
// the overwrite's Abort or Failed.
FileWork renameMoveOverwrite(const char* path, const char*& deleteName);

}  // namespace nuko
