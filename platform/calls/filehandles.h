// Inside platform/ only: the HFILE handles of DosOpen, each naming one open Linux descriptor,
// and a guard that closes a descriptor on every path until it is handed over.
#pragma once

#include "platform/os2.h"

namespace lx {

// A new handle for an open descriptor, which it then owns; 0 when every handle is in use.
// `size` is the file's size as it was opened; 0 for a pipe, which has no known end, so that a
// short read from it is what has arrived.
HFILE addOpenFile(int fd, ULONGLONG size = 0);
// The descriptor of an open handle, -1 when the handle names no open file.
int descriptorOf(HFILE handle);

// Where an open file's data ends, as far as the layer has seen (its size when opened, grown by
// its own writes), and the position its reads, writes and seeks have left: a read that ends
// short there has met the end of the data and needs no further read to learn it.
struct DataExtent {
    ULONGLONG end = 0;
    ULONGLONG position = 0;
};
// nullptr when the handle names no open file.
DataExtent* extentOf(HFILE handle);
// Forgets the handle and returns its descriptor for the caller to close; -1 when not open.
int takeOpenFile(HFILE handle);
// A file handed from the thread that opened it to another (LxHandOverFile): its descriptor and
// what the layer knows of it, added again with the same extent.
HFILE addOpenFile(int fd, const DataExtent& extent);

class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    ~Descriptor();
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    void reset(int fd);
    int release() {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_;
};

}  // namespace lx
