/*
 * Changes OS2_DRIVES and the working directory of the whole process, after saving both so that the
 * destructor can restore them.
 */
#include "support/mapped_drive.h"

#include <unistd.h>

#include <climits>
#include <cstdlib>

namespace support {

MappedDrives::MappedDrives(const std::string& drives, const std::string& directory) {
    // Stays without a value when the variable is unset, so that the destructor removes it instead
    // of leaving it set but empty.
    if (const char* value = std::getenv("OS2_DRIVES")) savedDrives_ = value;
    char cwd[PATH_MAX];
    if (getcwd(cwd, sizeof cwd) != nullptr) savedDirectory_ = cwd;
    EXPECT_FALSE(savedDirectory_.empty()) << "the working directory cannot be read";
    map(drives);
    if (!directory.empty()) enter(directory);
}

MappedDrives::~MappedDrives() {
    // Empty when the constructor could not read the directory; there is then nowhere to return to.
    if (!savedDirectory_.empty()) {
        EXPECT_EQ(chdir(savedDirectory_.c_str()), 0) << savedDirectory_;
    }
    if (savedDrives_)
        setenv("OS2_DRIVES", savedDrives_->c_str(), 1);
    else
        unsetenv("OS2_DRIVES");
}

void MappedDrives::map(const std::string& drives) { setenv("OS2_DRIVES", drives.c_str(), 1); }

void MappedDrives::enter(const std::string& directory) { EXPECT_EQ(chdir(directory.c_str()), 0) << directory; }

}  // namespace support
