// The start confirmation: what will be processed, then the start question.
#include "nuko/console/console.h"

#include <cstdio>

namespace nuko {
namespace {

// Lists the names for which isList is true or false, under the header, which is printed only
// when at least one name is listed.
void listNames(char** argv, bool isList, const char* header) {
    bool headerShown = false;
    for (int i = 1; i < runControl.firstOptionIndex; ++i) {
        if ((argv[i][0] == '@') != isList) continue;
        if (!headerShown) std::fputs(header, stdout);
        headerShown = true;
        printWithName("    %s\n", argv[i]);
    }
}

}  // namespace

bool confirmStart(char** argv) {
    listNames(argv, false,
              settings.eaNames.count != 0 ? "\n  Deleting extended attributes of files\n"
                                          : "\n  Deleting files\n");
    listNames(argv, true, "  Reading files from\n");
    std::fputs(settings.recurse == 1
                   ? "  WARNING: deletion will affect files in subdirectories\n"
                     "  Start deletion ([Y]es [N]o) -> "
                   : "  Start deletion ([Y]es [N]o) -> ",
               stdout);
    return askYesNo();
}

}  // namespace nuko
