// dirIsEmpty: whether a directory holds anything besides "." and "..". Hidden and system
// files and subdirectories all count.
#include "nuko/walk/steps.h"

namespace nuko {

bool dirIsEmpty(const char* directory, EmptinessArea& area) {
    if (!walk::joinPath(area.path, directory, "*")) return false;
    // A search that fails from the start finds nothing, so the directory counts as empty.
    for (walk::Search search(area.path, walk::kFindEverything, area.findBuffer); search.found();
         search.next()) {
        if (!walk::isDotEntry(area.findBuffer.achName)) return false;
    }
    return true;
}

}  // namespace nuko
