// Overwriting one file in place, one pass per pattern element, before it is deleted.
//
// Each pass must reach the storage before the next one starts, or the cache would keep only
// the last pass and the disk would see nothing else. The file is opened without write-through
// and its data synced (DosResetBuffer) at the end of every pass: on Linux write-through makes
// every 64 KiB write wait for the disk, about three times slower over a whole file than one
// sync per pass (bench/overwrite.sh).
#include "nuko/wipe/wipe.h"

#include "nuko/console/console.h"
#include "nuko/core/memory.h"
#include "nuko/core/open_file.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

namespace nuko {

namespace {

constexpr ULONG kChunk = 65536;

constexpr ULONG kOpenAction = OPEN_ACTION_OPEN_IF_EXISTS | OPEN_ACTION_FAIL_IF_NEW;
constexpr ULONG kOpenMode = OPEN_FLAGS_SEQUENTIAL | OPEN_SHARE_DENYREADWRITE | OPEN_ACCESS_WRITEONLY;

// Another name sharing the data would see it destroyed, and that name was not given to us.
bool hasOtherNames(const OpenFile& file) {
    ULONG links = 0;
    return LxQueryFileLinkCount(file.handle(), &links) != NO_ERROR || links != 1;
}

// The whole file, or its first partialBytes bytes; never more than the file holds.
bool queryPassLength(const OpenFile& file, ULONGLONG& length) {
    MemoryBlock status(sizeof(FILESTATUS3));
    if (!status) return false;
    if (DosQueryFileInfo(file.handle(), FIL_STANDARD, status.as<FILESTATUS3>(), sizeof(FILESTATUS3)) != NO_ERROR)
        return false;
    length = status.as<FILESTATUS3>()->cbFile;
    if (settings.partialBytes > 0 && ULONGLONG(settings.partialBytes) < length)
        length = ULONGLONG(settings.partialBytes);
    return true;
}

// Walks the pattern once; the overwrite sets the cursor back to its start.
int countPasses() {
    BYTE value = 0;
    firstPatternByte(value);
    int passes = 1;
    while (nextPatternByte(value) == PatternStep::Value) ++passes;
    return passes;
}

// What a person at a terminal sees of a long overwrite: the file, the pass and how far it has
// come, on the run's status line, and gone from there when the overwrite ends, whichever way
// it ends. The status line asks for it a few times a second; in between, and into a pipe or a
// file, telling it costs one load per chunk.
class Progress {
public:
    explicit Progress(const char* path) : path_(path), passes_(countPasses()) {}
    ~Progress() { endOverwrite(); }
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    void nextPass() { ++pass_; }
    void show(ULONGLONG done, ULONGLONG length) const { noteOverwrite(path_, pass_, passes_, done, length); }

private:
    const char* path_;
    int passes_;
    int pass_ = 0;
};

FileWork writePass(const OpenFile& file, BYTE* buffer, BYTE value, ULONGLONG length, Progress& progress) {
    ULONGLONG position = 1;
    if (DosSetFilePtr(file.handle(), 0, FILE_BEGIN, &position) != NO_ERROR || position != 0) return FileWork::Failed;
    std::memset(buffer, value, kChunk);
    progress.nextPass();
    for (ULONGLONG remaining = length; remaining > 0;) {
        if (checkAbortKey()) return FileWork::Abort;
        progress.show(length - remaining, length);
        const ULONG chunk = remaining < kChunk ? ULONG(remaining) : kChunk;
        ULONG written = 0;
        if (DosWrite(file.handle(), buffer, chunk, &written) != NO_ERROR || written != chunk) return FileWork::Failed;
        remaining -= chunk;
    }
    return DosResetBuffer(file.handle()) == NO_ERROR ? FileWork::Ok : FileWork::Failed;
}

}  // namespace

FileWork overwriteFile(const char* path) {
    if (settings.partialBytes == 0) return FileWork::Ok;
    MemoryBlock buffer(kChunk);
    if (!buffer) return FileWork::Failed;
    OpenFile file;
    if (file.open(path, kOpenAction, kOpenMode) != NO_ERROR || hasOtherNames(file)) return FileWork::Failed;
    ULONGLONG length = 0;
    if (!queryPassLength(file, length)) return FileWork::Failed;

    Progress progress(path);
    BYTE value = 0;
    for (PatternStep step = firstPatternByte(value); step == PatternStep::Value; step = nextPatternByte(value)) {
        const FileWork pass = writePass(file, buffer.as<BYTE>(), value, length, progress);
        if (pass != FileWork::Ok) return pass;
    }
    return file.close() == NO_ERROR ? FileWork::Ok : FileWork::Failed;
}

}  // namespace nuko
