// A file held open by another process, as a user's editor or logger would hold it, and whether
// the layer can see such a writer at all here.
#pragma once

#include <string>

namespace support {

// Another process with the file open by open(2) `flags`, from construction until the object
// goes; opened() tells whether its open succeeded.
class OpenElsewhere {
public:
    OpenElsewhere(const std::string& path, int flags);
    ~OpenElsewhere();
    OpenElsewhere(const OpenElsewhere&) = delete;
    OpenElsewhere& operator=(const OpenElsewhere&) = delete;
    bool opened() const { return opened_; }

private:
    int pid_ = -1;
    int release_ = -1;
    bool opened_ = false;
};

// Whether this process may take a read lease on the file (root, or its owner): that is how
// the layer notices another process writing it.
bool leasesWork(const std::string& path);

}  // namespace support
