// The table of open files. Handles start above 2, so that none is mistaken for the standard
// handles 0 to 2 of OS/2, and a handle is reused only after its file was closed.
#include "platform/calls/filehandles.h"

#include <unistd.h>

namespace lx {
namespace {

constexpr HFILE kFirstHandle = 16;
constexpr int kMaxOpenFiles = 1024;
constexpr int kFree = -1;

struct Table {
    Table() {
        for (int& fd : fds) fd = kFree;
    }
    int fds[kMaxOpenFiles];
    DataExtent extents[kMaxOpenFiles];
};

// Each thread has its own table: a file is read, written and closed by the thread whose table
// holds it, the one that opened it unless it was handed over (handover.cpp).
Table& table() {
    thread_local Table files;
    return files;
}

int slotOf(HFILE handle) {
    if (handle < kFirstHandle || handle >= kFirstHandle + kMaxOpenFiles) return -1;
    return int(handle - kFirstHandle);
}

}  // namespace

HFILE addOpenFile(int fd, ULONGLONG size) { return addOpenFile(fd, DataExtent{size, 0}); }

HFILE addOpenFile(int fd, const DataExtent& extent) {
    for (int slot = 0; slot < kMaxOpenFiles; ++slot) {
        if (table().fds[slot] != kFree) continue;
        table().fds[slot] = fd;
        table().extents[slot] = extent;
        return kFirstHandle + HFILE(slot);
    }
    return 0;
}

int descriptorOf(HFILE handle) {
    int slot = slotOf(handle);
    return slot < 0 ? -1 : table().fds[slot];
}

DataExtent* extentOf(HFILE handle) {
    int slot = slotOf(handle);
    return slot < 0 || table().fds[slot] == kFree ? nullptr : &table().extents[slot];
}

int takeOpenFile(HFILE handle) {
    int slot = slotOf(handle);
    if (slot < 0) return -1;
    int fd = table().fds[slot];
    table().fds[slot] = kFree;
    return fd;
}

Descriptor::~Descriptor() { reset(-1); }

void Descriptor::reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
}

}  // namespace lx
