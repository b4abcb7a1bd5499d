// Inside VELDRIX: the attribute switches and the display line, each step of the program in a
// file of its own.
#pragma once

#include "platform/os2.h"

#include <optional>
#include <string>
#include <string_view>

namespace veldrix {

// The bits that the switches reach; the directory bit and every other bit stay as read.
inline constexpr ULONG kReadOnly = FILE_READONLY;
inline constexpr ULONG kHidden = FILE_HIDDEN;
inline constexpr ULONG kSystem = FILE_SYSTEM;
inline constexpr ULONG kArchive = FILE_ARCHIVED;

// One of the eight switches: the bit it reaches and whether it sets or clears it.
struct Switch {
    ULONG bit = 0;
    bool set = false;
};

// Upper-cases the argument in place (ASCII letters only), so that a rejected one is shown as
// it was compared, and returns its switch; none when it is not one of the eight.
std::optional<Switch> parseSwitch(char* argument);

// The attribute word with the switch applied.
ULONG applySwitch(ULONG attributes, Switch change);

// The line that shows a directory's attributes, its name as typed and the line end.
std::string displayLine(ULONG attributes, std::string_view directory);

}  // namespace veldrix
