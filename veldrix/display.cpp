// The display line: "   D       " with a letter in place of a blank for each attribute set.
#include "veldrix/attributes.h"

namespace veldrix {
namespace {

constexpr std::string_view kTemplate = "   D       ";

struct Letter {
    ULONG bit;
    char letter;
    std::size_t position;
};

constexpr Letter kLetters[] = {
    {kArchive, 'A', 2},
    {kSystem, 'S', 5},
    {kHidden, 'H', 6},
    {kReadOnly, 'R', 7},
};

}  // namespace

std::string displayLine(ULONG attributes, std::string_view directory) {
    std::string line(kTemplate);
    for (const Letter& each : kLetters) {
        if (attributes & each.bit) line[each.position] = each.letter;
    }
    line.append(directory);
    line += '\n';
    return line;
}

}  // namespace veldrix
