// Directories mapped as drives for the layer in this process: OS2_DRIVES and the working
// directory set for as long as the object lives, and both put back as they were when it goes,
// so that no test leaves its drives or its directory to the next.
#pragma once

#include "support/harness.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace support {

class MappedDrives {
public:
    // drives: the value of OS2_DRIVES ("C=/tmp/x;D=/dev"); directory: where the process works
    // meanwhile, or empty to stay where it is.
    explicit MappedDrives(const std::string& drives, const std::string& directory = "");
    ~MappedDrives();
    MappedDrives(const MappedDrives&) = delete;
    MappedDrives& operator=(const MappedDrives&) = delete;

    void map(const std::string& drives);       // another value, put back all the same
    void enter(const std::string& directory);  // another working directory, put back too

private:
    std::optional<std::string> savedDrives_;
    std::string savedDirectory_;
};

// A fresh directory mapped as drive C: for one test.
class DriveTest : public ::testing::Test {
protected:
    void map(const std::string& drives) { mapping_.map(drives); }
    void enter(const std::string& relative) { mapping_.enter(drive / relative); }

    TempDir drive;

private:
    MappedDrives mapping_{"C=" + drive.path()};
};

}  // namespace support
