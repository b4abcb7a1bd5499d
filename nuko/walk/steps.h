// The directory processor's steps and what they share: the work block of one directory and
// the guards that release it and close its searches.
#pragma once

#include "nuko/walk/walk.h"

#include <string_view>

namespace nuko::walk {

inline constexpr std::string_view kTooLong = "ERROR: path or filename too long: ";

// Search masks: subdirectories only; files of any attributes; everything.
inline constexpr ULONG kFindSubdirectories = MUST_HAVE_DIRECTORY | FILE_ARCHIVED | FILE_DIRECTORY |
                                             FILE_SYSTEM | FILE_HIDDEN | FILE_READONLY;
inline constexpr ULONG kFindFiles = FILE_ARCHIVED | FILE_SYSTEM | FILE_HIDDEN | FILE_READONLY;
inline constexpr ULONG kFindEverything = kFindFiles | FILE_DIRECTORY;

// One per call of processDirectory, outside the call stack. A child is handed its parent's
// path as its directory, so the parent's buffers stay untouched while the child runs.
struct DirWorkArea {
    char path[kPathBuffer + 1];  // the current subdirectory, file, or the directory itself
    FILESTATUS3 status;
    FILEFINDBUF3 findBuffer;
    EmptinessArea second;
};

// The work block, released on every way out of the call.
class WorkBlock {
public:
    WorkBlock();
    ~WorkBlock();
    WorkBlock(const WorkBlock&) = delete;
    WorkBlock& operator=(const WorkBlock&) = delete;
    DirWorkArea* get() const { return area_; }  // nullptr when there was no memory
private:
    DirWorkArea* area_ = nullptr;
};

// One directory search, one entry per call; closed when the object goes.
class Search {
public:
    Search(const char* pattern, ULONG attributes, FILEFINDBUF3& buffer);
    ~Search();
    Search(const Search&) = delete;
    Search& operator=(const Search&) = delete;
    bool found() const { return found_; }  // the buffer holds an entry
    void next();

private:
    HDIR handle_ = HDIR_CREATE;
    FILEFINDBUF3& buffer_;
    bool open_ = false;
    bool found_ = false;
};

// "." and "..", which every directory search reports.
bool isDotEntry(const char* name);

// path = directory + name; false (nothing written) when that is kPathBuffer characters or more.
bool joinPath(char* path, const char* directory, const char* name);

// path = the directory without its closing backslash, which a root (C:\) keeps.
void stripClosingBackslash(char* path, const char* directory);

Result processSubdirectories(const char* directory, DirWorkArea& area);
Result checkDirectoryItself(const char* directory, DirWorkArea& area);
Result processFiles(const char* directory, DirWorkArea& area);
Result deleteSelectedFile(const char* path);
Result removeIfEmpty(const char* directory, DirWorkArea& area);

}  // namespace nuko::walk
