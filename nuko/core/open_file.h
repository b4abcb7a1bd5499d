// The one owner of an open file handle: closed when the guard goes, on every way out of the
// function that opened it, unless close() was called first to learn how the close went.
#pragma once

#include "platform/os2.h"

#include <utility>

namespace nuko {

class OpenFile {
public:
    OpenFile() = default;
    explicit OpenFile(HFILE adopted) : handle_(adopted), open_(true) {}
    ~OpenFile() {
        if (open_) DosClose(handle_);
    }
    OpenFile(OpenFile&& other) noexcept : handle_(other.handle_), open_(std::exchange(other.open_, false)) {}
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    OpenFile& operator=(OpenFile&&) = delete;

    // DosOpen of an existing file with these action and mode flags; the guard holds nothing yet.
    APIRET open(const char* path, ULONG openFlags, ULONG openMode) {
        ULONG action = 0;
        const APIRET rc = DosOpen(path, &handle_, &action, 0, FILE_NORMAL, openFlags, openMode, nullptr);
        open_ = rc == NO_ERROR;
        return rc;
    }

    // Takes a handle this guard is to close (it holds none yet), or gives its handle up to
    // another owner without closing it.
    void adopt(HFILE handle) {
        handle_ = handle;
        open_ = true;
    }
    HFILE release() {
        open_ = false;
        return handle_;
    }

    explicit operator bool() const { return open_; }
    HFILE handle() const { return handle_; }

    // Closes the file now. The code matters to a caller that wrote to it: a failing close may
    // have lost what was written.
    APIRET close() {
        if (!open_) return ERROR_INVALID_HANDLE;
        open_ = false;
        return DosClose(handle_);
    }

private:
    HFILE handle_ = 0;
    bool open_ = false;
};

}  // namespace nuko
