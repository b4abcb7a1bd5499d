// The one owner of a block of DosAllocMem memory: released when the guard goes, on every way
// out of the function that made it.
#pragma once

#include "platform/os2.h"

#include <utility>

namespace nuko {

void noteNoMemory();  // the run's record of how it ends (state.h)

// A block that cannot be had is noted at once: whatever the caller then leaves undone, the run
// ends for lack of memory.
class MemoryBlock {
public:
    MemoryBlock() = default;
    explicit MemoryBlock(ULONG size) {
        if (DosAllocMem(&base_, size, PAG_COMMIT | PAG_READ | PAG_WRITE) == NO_ERROR) return;
        base_ = nullptr;
        noteNoMemory();
    }
    ~MemoryBlock() {
        if (base_ != nullptr) DosFreeMem(base_);
    }
    MemoryBlock(const MemoryBlock&) = delete;
    MemoryBlock& operator=(const MemoryBlock&) = delete;
    // The block given up is released by the guard that takes it in exchange.
    MemoryBlock& operator=(MemoryBlock&& other) noexcept {
        std::swap(base_, other.base_);
        return *this;
    }

    explicit operator bool() const { return base_ != nullptr; }  // false: there was no memory
    // Hands the block to an owner of its own, which frees it with DosFreeMem.
    PVOID release() { return std::exchange(base_, nullptr); }
    template <typename T>
    T* as() const {
        return static_cast<T*>(base_);
    }

private:
    PVOID base_ = nullptr;
};

}  // namespace nuko
