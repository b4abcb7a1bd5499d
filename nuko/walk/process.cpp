// processDirectory: one directory of one target, in its four steps. Subdirectories come first
// and each call ends with its own removal, so under /S with /D a tree is emptied and removed
// from the bottom up.
#include "nuko/walk/steps.h"

#include "nuko/core/memory.h"

#include <cstring>

namespace nuko {

WalkResult processDirectory(const char* directory) {
    if (std::strlen(directory) + std::strlen(target.mask) >= std::size_t(kPathBuffer)) {
        printPathError(kTooLong, {directory, target.mask});
        return WalkResult::Skipped;
    }
    // One block per directory level, outside the call stack, released on every way out.
    const MemoryBlock block(sizeof(walk::DirWorkArea));
    if (!block) return WalkResult::Skipped;
    walk::DirWorkArea& area = *block.as<walk::DirWorkArea>();

    if (settings.recurse == 1) {
        if (const WalkResult result = walk::processSubdirectories(directory, area); result != WalkResult::Ok) return result;
    }
    if (const WalkResult result = walk::checkDirectoryItself(directory, area); result != WalkResult::Ok) return result;
    if (const WalkResult result = walk::processFiles(directory, area); result != WalkResult::Ok) return result;
    return walk::removeIfEmpty(directory, area);
}

}  // namespace nuko
