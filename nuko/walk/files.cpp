// The directory's files that match the mask, one at a time: the abort key, the selection
// tests, the read-only rule and the prompt, then the deletion (or, in EA mode, the removal of
// the file's extended attributes). A file is deleted after it is overwritten or renamed and
// moved as the options ask and cut to length 0 under /0; it is counted and shown. With /A:
// on several threads the content of the coming files is searched ahead (files_ahead.cpp), each
// file taking the same steps at its turn.
#include "nuko/walk/steps.h"

#include "nuko/core/open_file.h"
#include "nuko/core/parallel.h"
#include "nuko/core/read_ahead.h"
#include "nuko/ea/ea.h"
#include "nuko/select/select.h"
#include "nuko/wipe/wipe.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

namespace nuko::walk {

namespace {

bool eaMode() { return settings.eaNames.count != 0; }

bool isReadOnly(const FILESTATUS3& status) { return (status.attrFile & FILE_READONLY) != 0; }

}  // namespace

Before selectBeforeContent(DirWorkArea& area) {
    const char* path = area.path;
    FILESTATUS3& status = area.status;
    // A file a dry run would have deleted for an earlier name is no longer there.
    if (settings.dryRun == 1 && isGone(path)) return Before::Skip;
    if (settings.excludePatterns.count > 0 && isExcludedName(path + area.nameAt)) return Before::Skip;
    if (const APIRET rc = DosQueryPathInfo(path, FIL_STANDARD, &status, sizeof status); rc != NO_ERROR) {
        // Gone since it was listed: nothing to say. Otherwise it stays, and that is said.
        return rc == ERROR_FILE_NOT_FOUND || rc == ERROR_PATH_NOT_FOUND ? Before::Skip : Before::StatusUnreadable;
    }
    if ((status.attrFile & FILE_DIRECTORY) != 0) return Before::Skip;
    if (settings.dateConditions.count > 0 && !matchDates(status.fdateLastWrite, status.ftimeLastWrite))
        return Before::Skip;
    if (settings.sizeConditions.count > 0 && !matchSizes(status.cbFile)) return Before::Skip;
    return Before::Go;
}

void sayStatusUnreadable(const char* path) { printWithPath(eaMode() ? kCannotDeleteEas : kCannotDelete, path); }

Decision readOnlyRule(const FILESTATUS3& status) {
    return isReadOnly(status) && settings.deleteReadOnly != 1 ? Decision::Skip : Decision::Go;
}

namespace {

// Go: the file is selected.
Decision selectFile(DirWorkArea& area) {
    switch (selectBeforeContent(area)) {
    case Before::Go: break;
    case Before::Skip: return Decision::Skip;
    case Before::StatusUnreadable: sayStatusUnreadable(area.path); return Decision::Skip;
    }
    if (settings.searchStrings.count > 0) {
        short found = 0;
        switch (containsAllStrings(area.path, found)) {
        case FileWork::Abort: return Decision::Abort;
        case FileWork::Failed: return Decision::Skip;
        case FileWork::Ok:
            if (found == 0) return Decision::Skip;
            break;
        }
    }
    return readOnlyRule(area.status);
}

Decision askAboutFile(const char* path) {
    if (settings.pauseEachFile != 1) return Decision::Go;
    return obeyAnswer(askDeleteFile(path), settings.pauseEachFile);
}

// What the result of clearing the read-only bit leads to: Ok, Skipped (said) or StopWalk.
WalkResult afterClearing(APIRET rc, const char* path) {
    if (rc == NO_ERROR) return WalkResult::Ok;
    if (rc == ERROR_WRITE_PROTECT) {
        printWithName(kWriteProtected, target.drive);
        return WalkResult::StopWalk;
    }
    printWithPath(rc == ERROR_ACCESS_DENIED ? kAccessDenied : kCannotClearReadOnly, path);
    return WalkResult::Skipped;
}

// A file with other names shares its mode with them, names the user never gave: it keeps the
// bit (said).
bool ownsItsMode(const char* path) {
    ULONG links = 0;
    if (LxQueryLinkCount(path, &links) == NO_ERROR && links == 1) return true;
    printWithPath(kCannotClearReadOnly, path);
    return false;
}

// Ok: the bit is gone; Skipped: it stays (its message printed); StopWalk.
WalkResult clearReadOnly(DirWorkArea& area) {
    if (!ownsItsMode(area.path)) return WalkResult::Skipped;
    area.status.attrFile &= ~FILE_READONLY;
    return afterClearing(DosSetPathInfo(area.path, FIL_STANDARD, &area.status, sizeof area.status, 0), area.path);
}

// What the real run's clearing would come to, without clearing.
WalkResult foretellClearing(DirWorkArea& area) {
    if (!ownsItsMode(area.path)) return WalkResult::Skipped;
    return afterClearing(LxForetellModeChange(area.path), area.path);
}

// The read-only bit that /R cleared for a deletion goes back on the file when the deletion did
// not take the file away (it failed, or the run was aborted first), and with it the bit in
// user.DOSATTRIB; a bit that cannot be put back is said.
class LentPermission {
public:
    explicit LentPermission(const char* path) : path_(path), keptAt_(path) {}
    ~LentPermission() {
        if (lent_ && keptAt_ != nullptr) putBack();
    }
    LentPermission(const LentPermission&) = delete;
    LentPermission& operator=(const LentPermission&) = delete;

    void lend() { lent_ = true; }
    // Where the file is now: under a temporary name after a move, or null once it is gone.
    void keptAt(const char* name) { keptAt_ = name; }

private:
    void putBack() const {
        FILESTATUS3 now{};
        // Gone after all, or out of reach: nothing is lent any more.
        if (DosQueryPathInfo(keptAt_, FIL_STANDARD, &now, sizeof now) != NO_ERROR) return;
        if ((now.attrFile & (FILE_READONLY | FILE_DIRECTORY)) != 0) return;
        now.attrFile |= FILE_READONLY;
        if (DosSetPathInfo(keptAt_, FIL_STANDARD, &now, sizeof now, 0) != NO_ERROR)
            printWithPath(kCannotRestoreReadOnly, path_);
    }

    const char* path_;
    const char* keptAt_;
    bool lent_ = false;
};

void removeExtendedAttributes(const char* path) {
    const int removed = removeEas(path);
    if (removed > 0) {
        countFile();
        if (settings.quiet == 0) printWithPath(kDeletedName, path);
    } else if (removed < 0) {
        printWithPath(kCannotDeleteEas, path);
    }
}

// Go, Skip (the file is left alone, said) or Abort. A failed overwrite, move or stamp reset is
// said and the file is deleted all the same.
Decision prepare(const char* path, std::size_t nameAt, const char*& deleteName) {
    if (settings.renameMove == 1) {
        switch (renameMoveOverwrite(path, deleteName, nameAt)) {
        case RenameMove::Ok: return Decision::Go;
        case RenameMove::Abort: return Decision::Abort;
        case RenameMove::Failed: printWithPath(kFailedToOverwrite, path); return Decision::Go;
        case RenameMove::NotMoved: printWithPath(kCannotRename, path); return Decision::Go;
        case RenameMove::StampsKept: printWithPath(kCannotResetStamps, path); return Decision::Go;
        case RenameMove::Changed: printWithPath(kAccessDenied, path); return Decision::Skip;
        }
    }
    if (settings.overwrite != 1) return Decision::Go;
    switch (overwriteFile(deleteName)) {
    case FileWork::Abort: return Decision::Abort;
    case FileWork::Failed: printWithPath(kFailedToOverwrite, path); return Decision::Go;
    case FileWork::Ok: return Decision::Go;
    }
    return Decision::Go;
}

// True when a refused cut (5) had nothing to refuse: the name holds no regular file (a link, a
// device: nothing to cut), no longer holds the file that was listed (its deletion says so), or
// holds nothing. A regular file that is still the listed one was refused itself: its owner's
// permission, an immutable file.
bool nothingToCut(const char* deleteName) {
    bool regular = false;
    const APIRET rc = LxQueryRegularFile(deleteName, &regular);
    if (rc == NO_ERROR) return !regular;
    return rc == ERROR_ENTRY_CHANGED || rc == ERROR_FILE_NOT_FOUND;
}

// Cutting a file that other names share would empty those names too, which the user never
// asked for; such a file is only deleted under this name. Go, or Skip when the name no
// longer holds the file that was listed (said). A file that cannot be cut is said and then
// deleted all the same; one that has vanished is left to its deletion to say.
Decision truncateToZero(const char* path, const char* deleteName) {
    ULONG links = 0;
    APIRET rc = LxQueryLinkCount(deleteName, &links);
    if (rc == ERROR_ENTRY_CHANGED) {
        printWithPath(kAccessDenied, path);
        return Decision::Skip;
    }
    if (rc == NO_ERROR && links != 1) return Decision::Go;
    // Opening with the replace action cuts the file; the guard closes it at once.
    OpenFile file;
    if (rc == NO_ERROR)
        rc = file.open(deleteName, OPEN_ACTION_REPLACE_IF_EXISTS | OPEN_ACTION_FAIL_IF_NEW,
                       OPEN_FLAGS_WRITE_THROUGH | OPEN_SHARE_DENYREADWRITE | OPEN_ACCESS_READWRITE);
    if (rc == NO_ERROR || rc == ERROR_FILE_NOT_FOUND) return Decision::Go;
    if (rc != ERROR_ACCESS_DENIED || !nothingToCut(deleteName)) printWithPath(kCannotTruncate, path);
    return Decision::Go;
}

// "ERROR: cannot delete sub\a.txt (now sub\50907001.tmp)": the file is still there, under the
// temporary name it was given in the same directory.
void sayWhereItIsNow(const char* path, const char* deleteName) {
    const std::string_view format = kCannotDeleteMoved;
    const std::size_t now = format.find(" (now");
    printWithPath(format.substr(0, now), path);
    const std::size_t offset = target.displayOffset < 0 ? 0 : std::size_t(target.displayOffset);
    std::string shown = target.displayDrive;
    if (offset <= std::strlen(deleteName)) shown += deleteName + offset;
    printWithName(format.substr(now), shown);
}

APIRET deleteWithChosenCall(const char* deleteName) {
    return settings.deleteCall == DeleteCall::ForceDelete ? DosForceDelete(deleteName) : DosDelete(deleteName);
}

// Ok (deleted or reported), Abort, or StopWalk on a write-protected medium. The line shown is
// always the path as found, also when the file was moved to a temporary name first. `keptAt`:
// the name the file is still there under, null once it is gone or no name is known to hold it.
WalkResult deleteSelectedFile(const char* path, std::size_t nameAt, const char*& keptAt) {
    const char* deleteName = path;
    keptAt = path;
    if (const Decision prepared = prepare(path, nameAt, deleteName); prepared != Decision::Go) {
        // Skipped: the name no longer holds the file that was listed.
        keptAt = prepared == Decision::Abort ? deleteName : nullptr;
        return walkOn(prepared);
    }
    keptAt = deleteName;
    if (settings.truncateFirst == 1) {
        if (const Decision cut = truncateToZero(path, deleteName); cut != Decision::Go) {
            keptAt = nullptr;
            return walkOn(cut);
        }
    }
    const APIRET rc = deleteWithChosenCall(deleteName);
    if (rc == NO_ERROR || rc == ERROR_ENTRY_CHANGED || rc == ERROR_FILE_NOT_FOUND) keptAt = nullptr;
    if (rc == NO_ERROR) {
        countFile();
        if (settings.quiet == 0) printWithPath(kDeletedName, path);
        return WalkResult::Ok;
    }
    // A file left under its temporary name is said to be there, whatever else is said of it;
    // one whose temporary name holds another entry now is not there to name.
    const bool leftMoved = deleteName != path && std::strcmp(deleteName, path) != 0 && rc != ERROR_ENTRY_CHANGED;
    if (leftMoved) sayWhereItIsNow(path, deleteName);
    if (rc == ERROR_WRITE_PROTECT) {
        printWithName(kWriteProtected, target.drive);
        return WalkResult::StopWalk;
    }
    if (leftMoved) return WalkResult::Ok;
    if (rc == ERROR_NOT_TRASHED) {
        printWithPath(kCannotTrash, path);
    } else {
        printWithPath(rc == ERROR_ACCESS_DENIED || rc == ERROR_ENTRY_CHANGED ? kAccessDenied : kCannotDelete, path);
    }
    return WalkResult::Ok;
}

// What the real run's deletion would come to, without deleting: Ok when it would go (nothing
// said yet), Skipped (said), or StopWalk.
WalkResult foretellDeletion(const char* path) {
    const APIRET rc = LxForetellDeletion(path);
    if (rc == NO_ERROR) return WalkResult::Ok;
    if (rc == ERROR_WRITE_PROTECT) {
        printWithName(kWriteProtected, target.drive);
        return WalkResult::StopWalk;
    }
    printWithPath(rc == ERROR_ACCESS_DENIED ? kAccessDenied : kCannotDelete, path);
    return WalkResult::Skipped;
}

// A dry run stops here, where the changes would begin, and says what the real run would say:
// a read-only bit or a deletion that the file system would refuse (immutable, on a read-only
// medium, not this user's to change) is said as the real run says it; a file whose changes all
// succeed is named and counted; in EA mode only when it has an EA the options select. Nothing
// is opened for writing (and the layer refuses every change).
WalkResult tellWouldGo(DirWorkArea& area) {
    if (!eaMode() && isReadOnly(area.status)) {
        if (const WalkResult cleared = foretellClearing(area); cleared != WalkResult::Ok) return cleared;
    }
    if (checkAbortKey()) return WalkResult::Abort;
    if (eaMode()) {
        const int selected = countSelectedEas(area.path);
        if (selected < 0) printWithPath(kCannotDeleteEas, area.path);
        if (selected <= 0) return WalkResult::Ok;
    } else {
        if (const WalkResult deletion = foretellDeletion(area.path); deletion != WalkResult::Ok)
            return deletion == WalkResult::StopWalk ? deletion : WalkResult::Ok;
        rememberGone(area.path);
    }
    countFile();
    if (settings.quiet == 0) printWithPath(kDeletedName, area.path);
    return WalkResult::Ok;
}

}  // namespace

WalkResult processFile(const char* directory, DirWorkArea& area) {
    if (const WalkResult begun = beginEntry(directory); begun != WalkResult::Ok) return begun;
    const char* name = area.findBuffer.achName;
    if (!joinListed(area, directory, name)) {
        printPathError(kTooLong, {directory, name});
        return WalkResult::Skipped;
    }
    if (const Decision selected = selectFile(area); selected != Decision::Go) return walkOn(selected);
    return processSelected(area);
}

namespace {

// The files read ahead of their turn while the walk runs on several threads; not where the
// user is asked about each file or directory, nor in a dry run, which stay on one thread.
bool readsAhead() {
    return settings.searchStrings.count > 0 && readahead::on() && settings.pauseEachFile == 0 &&
           settings.pauseEachDir == 0 && settings.dryRun == 0;
}

}  // namespace

WalkResult walkOn(Decision decision) { return decision == Decision::Abort ? WalkResult::Abort : WalkResult::Skipped; }

WalkResult beginEntry(const char* directory) {
    noteDirectory(directory);
    parallel::roomForOutput();
    if (parallel::walkStopped()) return WalkResult::StopWalk;
    if (checkAbortKey()) return WalkResult::Abort;
    return WalkResult::Ok;
}

WalkResult processSelected(DirWorkArea& area) {
    if (const Decision answer = askAboutFile(area.path); answer != Decision::Go) return walkOn(answer);
    if (settings.dryRun == 1) return tellWouldGo(area);
    if (eaMode()) {
        // The file stays, and so does its read-only attribute.
        if (checkAbortKey()) return WalkResult::Abort;
        removeExtendedAttributes(area.path);
        return WalkResult::Ok;
    }
    LentPermission lent(area.path);
    if (isReadOnly(area.status)) {
        if (const WalkResult cleared = clearReadOnly(area); cleared != WalkResult::Ok) return cleared;
        lent.lend();
    }
    if (checkAbortKey()) return WalkResult::Abort;
    const char* keptAt = nullptr;
    const WalkResult result = deleteSelectedFile(area.path, area.nameAt, keptAt);
    lent.keptAt(keptAt);
    return result;
}

// Ok, Abort or StopWalk.
WalkResult processFiles(const char* directory, DirWorkArea& area) {
    // No file has an empty name: a name that is neither file nor directory selects nothing.
    if (target.mask[0] == '\0') return WalkResult::Ok;
    if (!joinPath(area.path, directory, target.mask)) return WalkResult::Ok;
    // A literal name is never a mask: its `*` and `?` are characters of the one name it means.
    const ULONG literal = target.maskForm == NameForm::Literal ? LX_FIND_LITERAL : 0;
    Search search(area.path, kFindFiles | literal, area.findBuffer);
    if (search.ambiguous()) printWithPath(kAmbiguousName, area.path);
    const bool listedNone = !search.found();
    if (readsAhead()) {
        if (const WalkResult result = processFilesAhead(directory, area, search);
            result == WalkResult::Abort || result == WalkResult::StopWalk)
            return result;
    } else {
        for (; search.found(); search.next()) {
            const WalkResult result = processFile(directory, area);
            if (result == WalkResult::Abort || result == WalkResult::StopWalk) return result;
        }
    }
    // The files it could not list are not there for its removal to count on either. A name
    // without wildcards means one file: that file is said, the one whose status could not be read.
    if (search.unreadable()) {
        const bool oneFile = literal != 0 || std::strpbrk(target.mask, "*?") == nullptr;
        if (oneFile && listedNone && joinPath(area.path, directory, target.mask))
            sayStatusUnreadable(area.path);
        else
            reportUnsearchable(directory);
        return WalkResult::Skipped;
    }
    return WalkResult::Ok;
}

}  // namespace nuko::walk
