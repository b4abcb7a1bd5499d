// The path error line: a message, then the names joined, then a line feed.
#include "nuko/console/console.h"

#include <cstdio>

namespace nuko {

void printPathError(std::string_view message, std::initializer_list<std::string_view> texts) {
    // Names are written, never formatted: a "%" in a file name is just a character.
    std::fwrite(message.data(), 1, message.size(), stdout);
    for (std::string_view text : texts) LxWriteName(text.data(), ULONG(text.size()));
    std::fputc('\n', stdout);
}

}  // namespace nuko
