// What the directory processor's steps share: the search guard, the meaning of an answer and
// the path helpers.
#include "nuko/walk/steps.h"

#include <cstring>

namespace nuko::walk {

Search::Search(const char* pattern, ULONG attributes, FILEFINDBUF3& buffer) : buffer_(buffer) {
    ULONG count = 1;
    const APIRET rc = DosFindFirst(pattern, &handle_, attributes, &buffer_, sizeof buffer_, &count, FIL_STANDARD);
    // DosFindFirst replaces HDIR_CREATE only when it opens a search, so an unchanged handle tells
    // the destructor there is nothing to close.
    open_ = handle_ != HDIR_CREATE;
    found_ = rc == NO_ERROR && count == 1;
    ambiguous_ = rc == ERROR_AMBIGUOUS_NAME;
    // No match, or a directory that is not there (any more): nothing to say.
    unreadable_ = rc != NO_ERROR && rc != ERROR_FILE_NOT_FOUND && rc != ERROR_PATH_NOT_FOUND &&
                  rc != ERROR_NO_MORE_FILES && !ambiguous_;
}

Search::~Search() {
    if (open_) DosFindClose(handle_);
}

// Valid only while found() holds. Both the end of the entries and an error clear found_, so a
// caller asks unreadable() after its loop to tell them apart.
void Search::next() {
    ULONG count = 1;
    const APIRET rc = DosFindNext(handle_, &buffer_, sizeof buffer_, &count);
    found_ = rc == NO_ERROR && count == 1;
    unreadable_ = rc != NO_ERROR && rc != ERROR_NO_MORE_FILES;
}

void reportUnsearchable(const char* directory) {
    char path[kPathBuffer + 1];
    stripClosingBackslash(path, directory);
    printWithPath(kCannotSearchDirectory, path);
}

Decision obeyAnswer(PromptAnswer answer, short& pauseFlag) {
    switch (answer) {
    case PromptAnswer::Abort: return Decision::Abort;
    case PromptAnswer::No: return Decision::Skip;
    // The flag is the caller's own setting: askAboutDirectory passes settings.pauseEachDir, and
    // once that is 0 it returns Go without asking.
    case PromptAnswer::All: pauseFlag = 0; return Decision::Go;
    case PromptAnswer::Yes: return Decision::Go;
    }
    // A value outside the four answers keeps the file or directory.
    return Decision::Skip;
}

bool isDotEntry(const char* name) { return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')); }

bool joinPath(char* path, const char* directory, const char* name) {
    const std::size_t directoryLength = std::strlen(directory);
    const std::size_t nameLength = std::strlen(name);
    // No separator is added, so the directory must bring its closing backslash.
    if (directoryLength + nameLength >= std::size_t(kPathBuffer)) return false;
    std::memcpy(path, directory, directoryLength);
    std::memcpy(path + directoryLength, name, nameLength + 1);
    return true;
}

bool joinListed(DirWorkArea& area, const char* directory, const char* name) {
    if (!joinPath(area.path, directory, name)) return false;
    // For directory "C:\a\" the name begins at 5. A failed join leaves the earlier value.
    area.nameAt = std::strlen(directory);
    return true;
}

void stripClosingBackslash(char* path, const char* directory) {
    std::size_t length = std::strlen(directory);
    std::memcpy(path, directory, length + 1);
    // "C:\a\" becomes "C:\a"; "C:\" and a lone "\" stay whole.
    if (length > 1 && path[length - 1] == '\\' && path[length - 2] != ':') path[length - 1] = '\0';
}

}  // namespace nuko::walk
