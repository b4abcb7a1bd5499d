// Status reads made ahead: while a walk's thread deletes one entry of a directory after
// another (one at a time, since a directory's entries are changed under its lock), the statx of
// the entries still to come can be made by helper threads, so that the walk finds each status
// read when it gets there; and a regular file is held open (O_PATH) by the helper that read it
// until the walk has passed it, so that a file the walk unlinks is freed on that helper.
//
// A batch is the part of a directory that one getdents64 read: the names that will need a
// status, each in a slot. Helpers claim slots in small chunks and read them; the walk takes the
// slots in the listing's order, and a slot no helper has begun it claims and reads itself, so
// it never waits for a helper that has not started, and waits for one that has for one statx at
// most. While every helper is busy, or the walks keep every processor busy, a batch is read
// by its own search alone. Helpers touch nothing but the slots of the batch, its directory's
// descriptor and descriptors of their own: the held directories, listings and caches stay the
// walk's thread's.
#pragma once

#include "platform/calls/internal.h"

#include <atomic>
#include <cstddef>
#include <memory>

namespace lx {

// One name of a batch and, once read, its status or the errno that reading it gave.
struct AheadSlot {
    enum State : int { Free, Taken, Done };
    const char* name = nullptr;
    bool holdable = false;  // a regular file by its listing: a helper may hold its inode
    struct statx status {};
    int error = 0;
    int hold = -1;  // the O_PATH descriptor a helper read the status through, until handed on
    std::atomic<int> state{Free};
};

// The slots of one batch. Published for the helpers by `begin`, and taken back by `end`
// before its names, its descriptor or the slots themselves go away.
class AheadBatch {
public:
    AheadBatch() = default;
    ~AheadBatch() { end(); }
    AheadBatch(const AheadBatch&) = delete;
    AheadBatch& operator=(const AheadBatch&) = delete;

    // Room for `count` names, kept from batch to batch; false when it cannot be had.
    bool reserve(std::size_t count);
    AheadSlot& slot(std::size_t index) { return slots_[index]; }

    // Hands slots 0 to count - 1 of directory `fd` to the helpers; false, with nothing
    // handed, while no helper is free to take them.
    bool begin(int fd, std::size_t count);
    // The status of slot `index`: NO_ERROR, else the errno of its read (ENOENT: gone since the
    // directory was read). `selfRead` says that this thread read it just now.
    int take(std::size_t index, struct statx& status, bool& selfRead);
    // Takes back every slot no helper has begun and waits for those in hand; the inodes still
    // held go to the helpers to be let go.
    void end();
    bool active() const { return active_; }

    // Used by the helpers only.
    bool claim(std::size_t& first, std::size_t& last);
    void leave() { users_.fetch_sub(1, std::memory_order_acq_rel); }
    void enter() { users_.fetch_add(1, std::memory_order_acq_rel); }
    int fd() const { return fd_; }
    AheadBatch* queued = nullptr;  // the next batch waiting for helpers (the pool's lock)
    bool inQueue = false;          // (the pool's lock)

private:
    std::unique_ptr<AheadSlot[]> slots_;
    std::size_t capacity_ = 0;
    std::size_t count_ = 0;
    int fd_ = -1;
    bool active_ = false;
    std::size_t letGoUpTo_ = 0;  // the slots before this one have no hold left
    void letGo(std::size_t upTo);
    std::atomic<std::size_t> cursor_{0};
    std::atomic<int> users_{0};
};

// A batch is read ahead only when it has at least this many names left to read: a small
// directory does not pay for waking the helpers.
inline constexpr std::size_t kReadAheadLeast = 64;

// A thread's walk begins (1: its first directory held) or ends (-1: its last released). While
// the walks keep every processor busy, the helpers would only take turns with them: batches
// are then read by their own searches.
void noteWalking(int change);

// A helper waits for work, and the walks leave the helpers a processor.
bool helpersFree();

// The helper threads: 0 (none, the default) makes every read on the walk's own thread.
APIRET setReadAheadThreads(unsigned threads);
bool readAheadOn();

// Reads one name's status as a search does: the errno, 0 when read.
int readStatus(int fd, const char* name, struct statx& status);

}  // namespace lx
