// The hint after a refused option that is a Linux path, with the drive OS2_DRIVES maps it to.
#include "nuko/run/linux_path.h"

#include "nuko/core/print.h"
#include "nuko/core/state.h"

#include <string_view>

namespace nuko {
namespace {

constexpr char kLinuxPathHint[] = "       (a Linux path: write it as %s, or relative)\n";

// Only a path that fits an OS/2 path is worth the hint: a longer one cannot be written so.
bool drivePathOf(const char* argument, char (&written)[kPathBuffer]) {
    return argument[0] == '/' &&
           LxQueryDrivePathOf(argument, reinterpret_cast<PBYTE>(written), sizeof written) == NO_ERROR;
}

}  // namespace

bool isExistingLinuxPath(const char* argument) {
    char written[kPathBuffer];
    return drivePathOf(argument, written);
}

void printLinuxPathHint(const char* argument) {
    char written[kPathBuffer];
    if (drivePathOf(argument, written)) printWithName(kLinuxPathHint, std::string_view(written));
}

}  // namespace nuko
