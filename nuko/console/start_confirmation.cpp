// The start confirmation: what will be processed, then the start question.
#include "nuko/console/console.h"

#include "nuko/core/print.h"
#include "nuko/core/state.h"

#include <cstdio>

namespace nuko {
namespace {

bool isList(ArgumentRole role) { return role == ArgumentRole::AtList || role == ArgumentRole::NulList; }

// Lists the names or the lists (@ lists and --files0-from=FILE, as typed) under the header,
// which is printed only when at least one is listed. Other long options are not names.
void listNames(char** argv, bool lists, const char* header) {
    bool headerShown = false;
    for (int i = 1; i < runControl.firstOptionIndex; ++i) {
        const ArgumentRole role = argumentRole(argv, i);
        if (role == ArgumentRole::LongOption || isList(role) != lists) continue;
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
