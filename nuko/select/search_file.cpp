// One pass over an open file for one string.
//
// The file is read in large blocks, as far as the size it had when it was opened. The last n-1
// bytes of a block stay in front of the next, so every position of the file is tried exactly
// once, a string that straddles two reads is found, and a string that ends with the file's last
// byte is found. A short read is the end of the data. Holes of a sparse file are never read.
// The keyboard is looked at before every slice of positions, so a key press is noticed within a
// fraction of a millisecond of work.
#include "nuko/select/select.h"

#include "nuko/console/console.h"
#include "nuko/core/memory.h"
#include "nuko/core/parallel.h"
#include "nuko/core/read_ahead.h"

#include <cstring>

namespace nuko {

namespace {

constexpr ULONG kBlockBytes = 256 * 1024;
constexpr ULONG kCarryBytes = kPartMax - 1;     // a string has at most kPartMax bytes
constexpr std::size_t kSliceBytes = 64 * 1024;  // positions tried between two abort checks

// Tries every offset of the data at which the whole string lies within it: Found, NotFound or
// Abort.
Scan scan(const BYTE* data, std::size_t available, const char* string, std::size_t length) {
    const std::size_t positions = available >= length ? available - length + 1 : 0;
    std::size_t start = 0;
    do {
        if (checkAbortKey()) return Scan::Abort;
        const std::size_t end = positions - start > kSliceBytes ? start + kSliceBytes : positions;
        if (end > start && ::memmem(data + start, end - start + length - 1, string, length)) return Scan::Found;
        start = end;
    } while (start < positions);
    return Scan::NotFound;
}

}  // namespace

void releaseSearchWindow() { runStorage.searchWindow = MemoryBlock(); }

Scan searchFile(HFILE file, const char* string, int length) {
    // The run's window on the main thread; every other thread of a walk, and every searcher of
    // files ahead, has its own, released when the thread ends.
    thread_local MemoryBlock own;
    MemoryBlock& window = parallel::isWorker() || readahead::onSearcher() ? own : runStorage.searchWindow;
    if (!window) window = MemoryBlock(kCarryBytes + kBlockBytes);
    if (!window) return Scan::Failed;
    const std::size_t n = std::size_t(length);
    // Each block is read behind the room for what is kept of the one before.
    BYTE* const block = window.as<BYTE>() + kCarryBytes;
    ULONG kept = 0;
    for (;;) {
        ULONG got = 0;
        bool afterHole = false;
        const APIRET rc = LxReadData(file, block, kBlockBytes, &got, &afterHole);
        if (rc == ERROR_HANDLE_EOF) return Scan::NotFound;
        if (rc != NO_ERROR) return Scan::Failed;
        // A string holds no NUL byte, so it can neither lie in a hole nor run across one: the
        // holes of a sparse file are skipped, and what was kept before one is dropped.
        if (afterHole) kept = 0;
        if (const Scan found = scan(block - kept, kept + got, string, n); found != Scan::NotFound) return found;
        if (got < kBlockBytes) return Scan::NotFound;
        // A full block is far longer than any string: keep the positions not yet tried.
        kept = ULONG(n - 1);
        std::memmove(block - kept, block + got - kept, kept);
    }
}

}  // namespace nuko
