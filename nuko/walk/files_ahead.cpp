// The directory's files with their content searched ahead of their turn. Deletions within one
// directory go one at a time in the kernel, so while this thread works through the files in
// the search's order, the ones that come next are taken into a window: each is tested (the
// exclusion, its status, dates and sizes) and opened for its search the moment the search has
// listed it, exactly as it would be at its turn, and its search goes to the searchers of files
// ahead. At its turn everything goes on as in the walk file by file: whatever its tests and its
// search came to is said then, in the search's order, and the file is deleted then.
//
// The file opened ahead is the file its search listed (the open checks that). Since the search
// has listed other entries meanwhile, the name is bound at its turn to that open file: every
// change to it (the read-only bit, the overwrite, the move, the cut, the deletion) is made on
// that file or refused as for a name that someone exchanged.
#include "nuko/walk/steps.h"

#include "nuko/core/read_ahead.h"
#include "nuko/select/select.h"

#include <memory>

namespace nuko::walk {

namespace {

// A file smaller than this is searched faster than it is handed to another thread: it is taken
// at its turn as in the walk file by file, once the files before it are done.
constexpr ULONGLONG kAheadFrom = 32 * 1024;

bool worthSearchingAhead(const FILEFINDBUF3& listed) { return listed.cbFile >= kAheadFrom; }

// A deleted file's data is freed with its last descriptor, which takes a while for a large
// file: such a file is closed by a searcher after its name has gone, while this thread goes
// on with the next.
constexpr ULONGLONG kFreedElsewhereFrom = 1024 * 1024;

// What a file came to when it entered the window.
enum class Early : short { Search, Skip, TooLong, StatusUnreadable, OpenFailed };

struct AheadFile {
    FILEFINDBUF3 entry;
    FILESTATUS3 status;
    Early early = Early::Skip;
    APIRET openCode = NO_ERROR;
    readahead::Ahead search;
};

// The files taken ahead, in the search's order: a ring of window() places.
class Window {
public:
    explicit Window(int size) : size_(size), files_(std::make_unique<AheadFile[]>(std::size_t(size))) {}
    bool full() const { return count_ == size_; }
    bool empty() const { return count_ == 0; }
    AheadFile& front() { return files_[std::size_t(first_)]; }
    void pop() {
        first_ = (first_ + 1) % size_;
        --count_;
    }
    // The entry the search has just listed (in the area's find buffer) enters the window; false
    // when there is no room for it among all the files ahead.
    bool admit(const char* directory, DirWorkArea& area);

private:
    int size_;
    std::unique_ptr<AheadFile[]> files_;
    int first_ = 0;
    int count_ = 0;
};

bool Window::admit(const char* directory, DirWorkArea& area) {
    AheadFile& file = files_[std::size_t((first_ + count_) % size_)];
    if (!file.search.reserve()) return false;
    ++count_;
    file.entry = area.findBuffer;
    file.early = Early::Skip;
    if (!joinListed(area, directory, file.entry.achName)) {
        file.early = Early::TooLong;
    } else {
        switch (selectBeforeContent(area)) {
        case Before::Go: file.early = Early::Search; break;
        case Before::Skip: break;
        case Before::StatusUnreadable: file.early = Early::StatusUnreadable; break;
        }
    }
    if (file.early != Early::Search) {
        file.search.release();
        return true;
    }
    file.status = area.status;
    OpenFile opened;
    file.openCode = openForSearch(area.path, opened);
    if (file.openCode != NO_ERROR) {
        file.early = Early::OpenFailed;
        file.search.release();
        return true;
    }
    file.search.begin(opened);
    return true;
}

// The content test at the file's turn: Go when it holds every string. The name is bound to
// the file that was searched before anything can change it. A large file selected is kept
// open in `lingering` until its name has gone, so that its data is freed where that is closed.
Decision takeVerdict(AheadFile& file, const char* path, OpenFile& lingering) {
    OpenFile opened;
    short found = 0;
    switch (file.search.finish(opened, found)) {
    case FileWork::Abort: return Decision::Abort;
    case FileWork::Failed: unsearchable(path); return Decision::Skip;
    case FileWork::Ok: break;
    }
    if (found == 1 && LxBindOpenedFile(path, opened.handle()) != NO_ERROR) {
        unsearchable(path);
        return Decision::Skip;
    }
    if (found == 1 && file.status.cbFile >= kFreedElsewhereFrom) {
        HFILE second = HFILE_NEW;
        if (DosDupHandle(opened.handle(), &second) == NO_ERROR) lingering.adopt(second);
    }
    if (closeSearched(path, opened, found) != FileWork::Ok || found == 0) return Decision::Skip;
    return Decision::Go;
}

// The file's turn: what its tests said is said now, then it goes on as every file does.
WalkResult takeTurn(const char* directory, DirWorkArea& area, AheadFile& file) {
    if (const WalkResult begun = beginEntry(directory); begun != WalkResult::Ok) return begun;
    const char* name = file.entry.achName;
    if (file.early == Early::TooLong) {
        printPathError(kTooLong, {directory, name});
        return WalkResult::Skipped;
    }
    joinListed(area, directory, name);
    switch (file.early) {
    case Early::Search: break;
    case Early::TooLong:
    case Early::Skip: return WalkResult::Skipped;
    case Early::StatusUnreadable: sayStatusUnreadable(area.path); return WalkResult::Skipped;
    case Early::OpenFailed: unsearchable(area.path, file.openCode); return WalkResult::Skipped;
    }
    area.status = file.status;
    OpenFile lingering;
    if (const Decision verdict = takeVerdict(file, area.path, lingering); verdict != Decision::Go)
        return walkOn(verdict);
    if (const Decision kept = readOnlyRule(area.status); kept != Decision::Go) return walkOn(kept);
    const WalkResult result = processSelected(area);
    readahead::closeElsewhere(lingering);
    return result;
}

}  // namespace

WalkResult processFilesAhead(const char* directory, DirWorkArea& area, Search& search) {
    Window window(readahead::window());
    for (;;) {
        while (search.found() && !window.full() && worthSearchingAhead(area.findBuffer) &&
               window.admit(directory, area))
            search.next();
        WalkResult result = WalkResult::Ok;
        if (!window.empty()) {
            result = takeTurn(directory, area, window.front());
            window.pop();
        } else if (search.found()) {
            // A small file, or no room ahead (other directories hold it): this file is taken as
            // in the walk file by file.
            result = processFile(directory, area);
            search.next();
        } else {
            return WalkResult::Ok;
        }
        if (result == WalkResult::Abort || result == WalkResult::StopWalk) return result;
    }
}

}  // namespace nuko::walk
