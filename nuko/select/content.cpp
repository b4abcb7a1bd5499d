// /A: strings: a file is selected only when it contains every one of them.
#include "nuko/select/select.h"

#include <cstring>

namespace nuko {

namespace {

// A file opened for reading; others may read it meanwhile, but no one may write it.
class SearchedFile {
public:
    explicit SearchedFile(const char* path) {
        ULONG action = 0;
        open_ = DosOpen(path, &handle_, &action, 0, FILE_NORMAL,
                        OPEN_ACTION_FAIL_IF_NEW | OPEN_ACTION_OPEN_IF_EXISTS,
                        OPEN_ACCESS_READONLY | OPEN_SHARE_DENYWRITE, nullptr) == NO_ERROR;
    }
    ~SearchedFile() {
        if (open_) DosClose(handle_);
    }
    SearchedFile(const SearchedFile&) = delete;
    SearchedFile& operator=(const SearchedFile&) = delete;
    bool isOpen() const { return open_; }
    HFILE handle() const { return handle_; }
    bool rewind() const {
        ULONGLONG position = 0;
        return DosSetFilePtr(handle_, 0, FILE_BEGIN, &position) == NO_ERROR;
    }
    // False when the close failed.
    bool close() {
        open_ = false;
        return DosClose(handle_) == NO_ERROR;
    }
private:
    HFILE handle_ = 0;
    bool open_ = false;
};

}  // namespace

ParseCode addSearchString(const char* text) {
    if (*text == '\0') return InvalidValue;
    OptionList<TextSlot256>& list = settings.searchStrings;
    // A string cut short, or one left out, would select files that lack what was asked for.
    if (std::strlen(text) > std::size_t(kPartMax)) return TextTooLong;
    if (list.count >= kListCapacity) return ListFull;
    if (!ensureListBlock(list)) return NoMemory;
    copyCut(list.entries[list.count].text, text, kPartMax);
    ++list.count;
    return Stored;
}

Result containsAllStrings(const char* path, short& found) {
    found = 0;
    SearchedFile file(path);
    if (!file.isOpen()) return Failed;
    // Each string from the start of the file, so that they may come in any order and overlap.
    const OptionList<TextSlot256>& list = settings.searchStrings;
    for (short i = 0; i < list.count; ++i) {
        // A file is opened at its start; only the later strings need it rewound.
        if (i > 0 && !file.rewind()) return Failed;
        const char* string = list.entries[i].text;
        switch (searchFile(file.handle(), string, int(std::strlen(string)))) {
            case 0: break;
            case -1: return file.close() ? Ok : Failed;
            case -2:
                // The user has stopped the run; a failing close must not make it go on.
                file.close();
                return Abort;
            default: return Failed;
        }
    }
    if (!file.close()) return Failed;
    found = 1;
    return Ok;
}

}  // namespace nuko
