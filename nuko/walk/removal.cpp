// The directory's own removal at the end of its call, under /D, once it is empty, and what it
// needs: whether a directory holds anything besides "." and ".." (hidden and system files and
// subdirectories all count), and its path with the "\..\" and "\.\" steps taken out, so that
// it can be compared with the current directory however it was written.
#include "nuko/walk/steps.h"

#include "nuko/core/ascii.h"
#include "nuko/core/parallel.h"

#include <cstdio>
#include <cstring>

namespace nuko {

namespace {

// Removes text [from, to) of a zero-terminated path.
void cut(char* from, char* to) { std::memmove(from, to, std::strlen(to) + 1); }

// Each "\..\" takes the component before it with it; false when there is none to take.
bool collapseParentSteps(char* path) {
    std::size_t searchFrom = 0;
    for (char* step = std::strstr(path, "\\..\\"); step != nullptr; step = std::strstr(path + searchFrom, "\\..\\")) {
        const std::size_t at = std::size_t(step - path);
        if (at == 0 || (at == 2 && path[1] == ':')) return false;
        std::size_t before = at;
        while (before > 0 && path[before - 1] != '\\') --before;
        if (before == 0) return false;
        cut(path + before, step + 4);
        searchFrom = before - 1;
    }
    return true;
}

void collapseCurrentSteps(char* path) {
    for (char* step = std::strstr(path, "\\.\\"); step != nullptr; step = std::strstr(step, "\\.\\"))
        cut(step + 1, step + 3);
}

}  // namespace

bool collapseDotDirs(char* path) {
    if (!collapseParentSteps(path)) return false;
    collapseCurrentSteps(path);
    return true;
}

namespace {

// A dry run removes nothing, so a directory is empty afterwards when all it holds would go. One
// that cannot be read is said and kept, as by the real run.
bool emptyAfterDryRun(const char* directory, EmptinessArea& area) {
    if (!walk::joinPath(area.path, directory, "*")) return false;
    // The search has its pattern; the buffer takes each entry's path from here on.
    walk::Search search(area.path, walk::kFindEverything, area.findBuffer);
    for (; search.found(); search.next()) {
        const char* name = area.findBuffer.achName;
        if (walk::isDotEntry(name)) continue;
        if (!walk::joinPath(area.path, directory, name) || !walk::isGone(area.path)) return false;
    }
    if (search.unreadable()) {
        walk::reportUnsearchable(directory);
        return false;
    }
    return true;
}

}  // namespace

bool dirIsEmpty(const char* directory, EmptinessArea& area) {
    if (!walk::joinPath(area.path, directory, "*")) return false;
    // A directory that has gone finds nothing and counts as empty; one that cannot be read is
    // said, and kept.
    walk::Search search(area.path, walk::kFindEverything, area.findBuffer);
    for (; search.found(); search.next()) {
        if (!walk::isDotEntry(area.findBuffer.achName)) return false;
    }
    if (search.unreadable()) {
        walk::reportUnsearchable(directory);
        return false;
    }
    return true;
}

namespace walk {

namespace {

// Where the layer takes a directory to be, without a closing backslash except at a root;
// false when it cannot say.
bool fullName(const char* directory, char* out) {
    char path[kPathBuffer + 1];
    stripClosingBackslash(path, directory);
    if (DosQueryPathInfo(path, FIL_QUERYFULLNAME, out, kPathBuffer + 1) != NO_ERROR) return false;
    out[kPathBuffer] = '\0';
    const std::size_t length = std::strlen(out);
    if (length > 1 && out[length - 1] == '\\' && out[length - 2] != ':') out[length - 1] = '\0';
    return true;
}

// The current directory of a drive is never removed, however it was reached: besides the
// collapsed path (compared first), the place itself is compared, which a doubled backslash or a
// dot before a ".." cannot disguise. When the layer cannot say where a path leads, it is kept.
bool leadsToCurrentDirectory(const char* directory) {
    char here[kPathBuffer + 1];
    char current[kPathBuffer + 1];
    if (!fullName(directory, here) || !fullName(target.cwdPath, current)) return true;
    return equalIgnoringCase(here, current);
}

Decision askAboutDirectory(const char* path) {
    if (settings.pauseEachDir != 1) return Decision::Go;
    return obeyAnswer(askRemoveDir(path), settings.pauseEachDir);
}

// A read-only directory is removed only under /Y, once its bit is cleared; a read-only
// directory without /Y, and one that has vanished, say nothing. A query or a change that fails
// otherwise keeps the directory, and is said. A dry run changes no bit: it says what the change
// would meet.
bool mayRemove(DirWorkArea& area) {
    if (const APIRET rc = DosQueryPathInfo(area.path, FIL_STANDARD, &area.status, sizeof area.status); rc != NO_ERROR) {
        if (rc != ERROR_FILE_NOT_FOUND && rc != ERROR_PATH_NOT_FOUND) printWithPath(kCannotRemoveDirectory, area.path);
        return false;
    }
    if ((area.status.attrFile & FILE_READONLY) == 0) return true;
    if (settings.readOnlyDirsToo != 1) return false;
    APIRET rc = NO_ERROR;
    if (settings.dryRun == 1) {
        rc = LxForetellModeChange(area.path);
    } else {
        area.status.attrFile &= ~FILE_READONLY;
        rc = DosSetPathInfo(area.path, FIL_STANDARD, &area.status, sizeof area.status, 0);
    }
    if (rc != NO_ERROR && rc != ERROR_FILE_NOT_FOUND && rc != ERROR_PATH_NOT_FOUND)
        printWithPath(kCannotRemoveDirectory, area.path);
    return rc == NO_ERROR;
}

bool isEmptyNow(const char* directory, DirWorkArea& area) {
    return settings.dryRun == 1 ? emptyAfterDryRun(directory, area.second) : dirIsEmpty(directory, area.second);
}

// What a dry run says in place of the removal, counted as the removal would be; a removal the
// file system would refuse is said as the real run says it.
void tellWouldBeRemoved(const char* path) {
    if (LxForetellDeletion(path) != NO_ERROR) {
        printWithPath(kCannotRemoveDirectory, path);
        return;
    }
    rememberGone(path);
    countDirectory();
    if (settings.quiet == 0) printWithPath(kDirectoryWouldBeRemoved, path);
}

}  // namespace

// Ok, Abort, or StopWalk when the directory's path climbs above its root.
WalkResult removeIfEmpty(const char* directory, DirWorkArea& area) {
    char collapsed[kPathBuffer + 1];
    std::strcpy(collapsed, directory);
    if (!collapseDotDirs(collapsed)) return WalkResult::StopWalk;
    if (settings.removeEmptyDirs != 1) return WalkResult::Ok;
    // The directory that holds a listed file is not listed itself: it stays.
    if (target.entryOnly && target.mask[0] != '\0') return WalkResult::Ok;
    if (equalIgnoringCase(collapsed, target.cwdPath)) return WalkResult::Ok;
    // Only an empty directory is worth asking the layer where its path leads.
    if (!isEmptyNow(directory, area)) return WalkResult::Ok;
    if (leadsToCurrentDirectory(directory)) return WalkResult::Ok;

    parallel::roomForOutput();
    stripClosingBackslash(area.path, directory);
    Decision decision = askAboutDirectory(area.path);
    if (decision == Decision::Abort) return WalkResult::Abort;
    if (decision == Decision::Go && !mayRemove(area)) decision = Decision::Skip;
    if (checkAbortKey()) return WalkResult::Abort;
    if (decision != Decision::Go) return WalkResult::Ok;
    if (settings.dryRun == 1) {
        tellWouldBeRemoved(area.path);
        return WalkResult::Ok;
    }

    if (DosDeleteDir(area.path) == NO_ERROR) {
        countDirectory();
        if (settings.quiet == 0) printWithPath(kDirectoryRemoved, area.path);
    } else {
        printWithPath(kCannotRemoveDirectory, area.path);
    }
    return WalkResult::Ok;
}

}  // namespace walk
}  // namespace nuko
