// Preparing a file before its deletion: overwriting its contents in passes (/O, /O:), and
// giving it a time-derived temporary name with reset time stamps (/O+, /O+:, /O-, /O-:).
#pragma once

#include "nuko/core/state.h"

#include <string>
#include <string_view>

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

// Makes the five-character clock prefix: in target.tempPrefix on the main thread, in a buffer
// of its own on every other thread of a walk; returns where.
const char* makeTempPrefix();

// How many temporary names one file may try, however many are taken: a directory full of
// names that someone made in advance cannot hold a file up for long.
inline constexpr int kTempNamesPerFile = 64;

// A new temporary name (absolute, with drive) in the directory of the file `path`, or empty
// when none can be made. Each candidate tried counts against `namesLeft`; none is tried once
// it is 0.
// `nameAt`, when given, is where the file's name begins in `path` (the walk's listed name, which
// may hold a backslash); else the name is what follows the last separator.
inline constexpr std::size_t kNameAfterLastSeparator = std::size_t(-1);
std::string makeTempName(std::string_view path, const char* prefix, int& namesLeft,
                         std::size_t nameAt = kNameAfterLastSeparator);

// What renameMoveOverwrite did. Failed, NotMoved and StampsKept: the caller says so and
// deletes the file under deleteName all the same; Changed: the file's name (or its temporary
// name) no longer holds the file that was listed, and nothing more is done to it.
enum class RenameMove : short {
    Ok = 0,           // overwritten as asked, moved, stamps reset (or kept for another name's sake)
    Abort = -1,       // the user confirmed the abort during the overwrite
    Failed = -2,      // the overwrite failed: the file keeps its name
    NotMoved = -3,    // no temporary name could be given: the file keeps its name
    StampsKept = -4,  // moved, but its stamps could not be reset
    Changed = -5,
};

// Overwrites, moves to a temporary name in the file's own directory and resets the time
// stamps. deleteName always points at nameScratch(), which holds the name to delete.
RenameMove renameMoveOverwrite(const char* path, const char*& deleteName, std::size_t nameAt = kNameAfterLastSeparator);

}  // namespace nuko
