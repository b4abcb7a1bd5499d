// /A: strings: a file is selected only when it contains every one of them.
#include "nuko/select/select.h"

#include "nuko/core/open_file.h"
#include "nuko/core/print.h"

#include <cstring>

namespace nuko {

namespace {

bool rewind(HFILE file) {
    ULONGLONG position = 0;
    return DosSetFilePtr(file, 0, FILE_BEGIN, &position) == NO_ERROR;
}

}  // namespace

namespace {

// A link, a FIFO, a socket or a device holds no content as a file does: it cannot hold the
// strings, and is no match. The layer refuses to open it (5) without opening it.
bool holdsNoContent(const char* path, APIRET openCode) {
    if (openCode != ERROR_ACCESS_DENIED) return false;
    bool regular = true;
    return LxQueryRegularFile(path, &regular) == NO_ERROR && !regular;
}

}  // namespace

// A file that could not be searched to a verdict is said: it stays, but not because it lacks
// a string. Only one that has vanished, that another process holds open for writing (which
// deny-write sharing refuses on purpose), or that is no regular file, is passed over in silence.
FileWork unsearchable(const char* path, APIRET openCode) {
    const bool silent = openCode == ERROR_FILE_NOT_FOUND || openCode == ERROR_PATH_NOT_FOUND ||
                        openCode == ERROR_SHARING_VIOLATION || holdsNoContent(path, openCode);
    if (!silent) printWithPath(kCannotSearchFile, path);
    return FileWork::Failed;
}

SearchParse addSearchString(const char* text) {
    if (*text == '\0') return SearchParse::InvalidValue;
    OptionList<TextSlot256>& list = settings.searchStrings;
    // A string cut short, or one left out, would select files that lack what was asked for.
    if (std::strlen(text) > std::size_t(kPartMax)) return SearchParse::TextTooLong;
    if (list.count >= kListCapacity) return SearchParse::ListFull;
    if (!list.ensureBlock()) return SearchParse::NoMemory;
    copyCut(list.entries[list.count].text, text, kPartMax);
    ++list.count;
    return SearchParse::Stored;
}

APIRET openForSearch(const char* path, OpenFile& file) {
    // Others may read the file meanwhile, but no one may write it.
    return file.open(path, OPEN_ACTION_FAIL_IF_NEW | OPEN_ACTION_OPEN_IF_EXISTS,
                     OPEN_ACCESS_READONLY | OPEN_SHARE_DENYWRITE);
}

FileWork searchAllStrings(HFILE file, short& found) {
    found = 0;
    // Each string from the start of the file, so that they may come in any order and overlap.
    const OptionList<TextSlot256>& list = settings.searchStrings;
    for (short i = 0; i < list.count; ++i) {
        // A file is opened at its start; only the later strings need it rewound.
        if (i > 0 && !rewind(file)) return FileWork::Failed;
        const char* string = list.entries[i].text;
        switch (searchFile(file, string, int(std::strlen(string)))) {
        case Scan::Found: break;
        case Scan::NotFound: return FileWork::Ok;
        case Scan::Abort: return FileWork::Abort;
        case Scan::Failed: return FileWork::Failed;
        }
    }
    found = 1;
    return FileWork::Ok;
}

FileWork closeSearched(const char* path, OpenFile& file, short& found) {
    if (file.close() == NO_ERROR) return FileWork::Ok;
    found = 0;
    return unsearchable(path);
}

FileWork containsAllStrings(const char* path, short& found) {
    found = 0;
    OpenFile file;
    if (const APIRET rc = openForSearch(path, file); rc != NO_ERROR) return unsearchable(path, rc);
    switch (searchAllStrings(file.handle(), found)) {
    case FileWork::Ok: return closeSearched(path, file, found);
    case FileWork::Abort:
        // The user has stopped the run; a failing close must not make it go on.
        file.close();
        return FileWork::Abort;
    case FileWork::Failed: return unsearchable(path);
    }
    return FileWork::Failed;
}

}  // namespace nuko
