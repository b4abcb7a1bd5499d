// The start confirmation: what will be processed, then the start question.
#include "nuko/console/console.h"

#include "nuko/core/print.h"
#include "nuko/core/state.h"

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
        printWithName(kListedName, argv[i]);
    }
}

}  // namespace

bool confirmStart(char** argv) {
    listNames(argv, false, settings.eaNames.count != 0 ? kDeletingEas : kDeletingFiles);
    listNames(argv, true, kReadingFrom);
    if (settings.recurse == 1) std::fputs(kSubdirectoryWarning, stdout);
    std::fputs(kStartQuestion, stdout);
    return askYesNo();
}

}  // namespace nuko
