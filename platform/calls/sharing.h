// Inside platform/ only: what Linux can tell of the share modes of DosOpen.
#pragma once

#include "platform/os2.h"

#include <sys/stat.h>

namespace lx {

// True when another process has the file open for writing, as far as a read lease can tell:
// `fd` is a read-only descriptor of the file. When no lease can be had for any other reason
// (not the owner and no CAP_LEASE, a file system without leases) nothing is known: false.
bool openForWritingElsewhere(int fd);

// The same for a file that is to be opened for writing: a read-only descriptor of `name`
// within `directory` (or an absolute path with AT_FDCWD) is opened for the question, and must
// be the file the caller has resolved (same device and inode).
bool openForWritingElsewhere(int directory, const char* name, const struct statx& resolved);

}  // namespace lx
