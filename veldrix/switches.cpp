// The attribute switches: "+R", "-R", "+S", "-S", "+H", "-H", "+A", "-A", in any letter case.
#include "veldrix/attributes.h"

#include <cstring>

namespace veldrix {
namespace {

struct SwitchText {
    const char* text;
    Switch change;
};

// In the order in which an argument is compared with them.
constexpr SwitchText kSwitches[] = {
    {"+R", {kReadOnly, true}}, {"-R", {kReadOnly, false}}, {"+S", {kSystem, true}},  {"-S", {kSystem, false}},
    {"+H", {kHidden, true}},   {"-H", {kHidden, false}},   {"+A", {kArchive, true}}, {"-A", {kArchive, false}},
};

// Only ASCII letters: a name's other bytes belong to the user's code page.
void upperCaseAscii(char* text) {
    for (; *text; ++text) {
        if (*text >= 'a' && *text <= 'z') *text = char(*text - 'a' + 'A');
    }
}

}  // namespace

std::optional<Switch> parseSwitch(char* argument) {
    upperCaseAscii(argument);
    for (const SwitchText& candidate : kSwitches) {
        if (std::strcmp(argument, candidate.text) == 0) return candidate.change;
    }
    return std::nullopt;
}

ULONG applySwitch(ULONG attributes, Switch change) {
    return change.set ? (attributes | change.bit) : (attributes & ~change.bit);
}

}  // namespace veldrix
