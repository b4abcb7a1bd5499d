// The directory processor's steps and what they share: the work block of one directory, the
// guard that closes its searches, and what a prompt's answer means.
#pragma once

#include "nuko/console/console.h"
#include "nuko/core/print.h"
#include "nuko/walk/walk.h"

namespace nuko::walk {

// Search masks: subdirectories only; files of any attributes; everything.
inline constexpr ULONG kFindSubdirectories =
    MUST_HAVE_DIRECTORY | FILE_ARCHIVED | FILE_DIRECTORY | FILE_SYSTEM | FILE_HIDDEN | FILE_READONLY;
inline constexpr ULONG kFindFiles = FILE_ARCHIVED | FILE_SYSTEM | FILE_HIDDEN | FILE_READONLY;
inline constexpr ULONG kFindEverything = kFindFiles | FILE_DIRECTORY;

// One per call of processDirectory, outside the call stack. A child is handed its parent's
// path as its directory, so the parent's buffers stay untouched while the child runs.
struct DirWorkArea {
    char path[kPathBuffer + 1];  // the current subdirectory, file, or the directory itself
    // Where the file's name as its search listed it begins in `path`: a backslash in it is a
    // byte of the name, never a separator.
    std::size_t nameAt = 0;
    FILESTATUS3 status;
    FILEFINDBUF3 findBuffer;
    EmptinessArea second;
};

// One directory search, one entry per call; closed when the object goes.
class Search {
public:
    Search(const char* pattern, ULONG attributes, FILEFINDBUF3& buffer);
    ~Search();
    Search(const Search&) = delete;
    Search& operator=(const Search&) = delete;
    bool found() const { return found_; }  // the buffer holds an entry
    // The pattern names no entry because several differ from it only in letter case.
    bool ambiguous() const { return ambiguous_; }
    // The directory could not be read (to its end): not the same as one that holds no match or
    // that has vanished, and never taken for it.
    bool unreadable() const { return unreadable_; }
    void next();

private:
    HDIR handle_ = HDIR_CREATE;
    bool ambiguous_ = false;
    bool unreadable_ = false;
    FILEFINDBUF3& buffer_;
    bool open_ = false;
    bool found_ = false;
};

// Whether the step goes on with this file or directory.
enum class Decision : short { Go = 0, Abort = -1, Skip = -2 };

// What an answer at a file or directory prompt decides; All also turns the prompts of that
// kind off for the rest of the run.
Decision obeyAnswer(PromptAnswer answer, short& pauseFlag);

// Says that the directory (its path as the walk holds it, closing backslash and all) could not
// be searched.
void reportUnsearchable(const char* directory);

// "." and "..", which every directory search reports.
bool isDotEntry(const char* name);

// path = directory + name; false (nothing written) when that is kPathBuffer characters or more.
bool joinPath(char* path, const char* directory, const char* name);
// The same into the area's path, with the name's place kept.
bool joinListed(DirWorkArea& area, const char* directory, const char* name);

// path = the directory without its closing backslash, which a root (C:\) keeps.
void stripClosingBackslash(char* path, const char* directory);

// The processor's last two steps (files.cpp, removal.cpp); the first two are in process.cpp.
// Ok, Abort or StopWalk.
WalkResult processFiles(const char* directory, DirWorkArea& area);
WalkResult removeIfEmpty(const char* directory, DirWorkArea& area);

// The steps of one file (files.cpp), shared with the files whose content is searched ahead of
// their turn (files_ahead.cpp). Before the content search: the exclusion, the status (into the
// area), the date and size tests, with nothing said; sayStatusUnreadable says what a status
// that cannot be read means. At the file's turn: beginEntry, before anything else (the status
// line's directory in hand, the room for held output, a stopped walk, the abort key); the read-only rule after the content
// search; then processSelected, from the prompt to the deletion.
enum class Before : short { Go, Skip, StatusUnreadable };
Before selectBeforeContent(DirWorkArea& area);
void sayStatusUnreadable(const char* path);
Decision readOnlyRule(const FILESTATUS3& status);
// The walk's answer to a decision against the file: Skip goes on with the next one.
WalkResult walkOn(Decision decision);
WalkResult beginEntry(const char* directory);
// One entry of the file search, its steps in order (the area's find buffer holds it). Ok or
// Skipped: next entry; Abort; StopWalk.
WalkResult processFile(const char* directory, DirWorkArea& area);
WalkResult processSelected(DirWorkArea& area);
// The files of the search from its current entry on, their content searched ahead on other
// threads; Ok (the search has ended), Abort or StopWalk.
WalkResult processFilesAhead(const char* directory, DirWorkArea& area, Search& search);

// A dry run's memory of the files and directories it would have removed (dry_run.cpp).
void rememberGone(const char* path);
bool isGone(const char* path);

}  // namespace nuko::walk
