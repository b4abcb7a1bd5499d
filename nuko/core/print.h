// How a name reaches standard output: written, never formatted, so that a "%" in a file name is
// just a character, and on a terminal without the bytes that would steer it (LxWriteName).
#pragma once

#include <string_view>

namespace nuko {

// Prints a file's path the way the user wrote its name: displayDrive, then the full path from
// displayOffset on, through the format's "%s%s" pair. Every per-file and per-directory message
// goes through here. A format that begins with "ERROR:" notes a failure of the run.
void printWithPath(std::string_view format, const char* fullPath);

// Prints a format whose one "%s" is a name; an "ERROR:" format notes a failure of the run.
void printWithName(std::string_view format, std::string_view name);

}  // namespace nuko
