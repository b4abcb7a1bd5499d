// processDirectory: one directory of one target, in its four steps. Subdirectories come first
// and each call ends with its own removal, so under /S with /D a tree is emptied and removed
// from the bottom up.
#include "nuko/walk/steps.h"

#include "nuko/console/console.h"

#include <cstring>

namespace nuko {

Result processDirectory(const char* directory) {
    if (std::strlen(directory) + std::strlen(target.mask) >= std::size_t(kPathBuffer)) {
        printPathError(walk::kTooLong, {directory, target.mask});
        return Failed;
    }
    walk::WorkBlock block;
    if (block.get() == nullptr) return Failed;
    walk::DirWorkArea& area = *block.get();

    if (settings.recurse == 1) {
        if (const Result result = walk::processSubdirectories(directory, area); result != Ok)
            return result;
    }
    if (const Result result = walk::checkDirectoryItself(directory, area); result != Ok)
        return result;
    if (const Result result = walk::processFiles(directory, area); result != Ok) return result;
    return walk::removeIfEmpty(directory, area);
}

}  // namespace nuko
