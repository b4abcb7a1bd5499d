// Files of the end-to-end selection runs: given sizes, last-write stamps in local time, and
// the names a run is given in a fixed order, so that its whole output is known.
#pragma once

#include "support/harness.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace selecte2e {

struct LocalStamp {
    int year, month, day, hours, minutes, seconds;
};

// Sets the last-write time of a file to a local time, as NUKO reads it.
inline void setLastWrite(const std::string& path, const LocalStamp& s) {
    std::tm tm{};
    tm.tm_year = s.year - 1900;
    tm.tm_mon = s.month - 1;
    tm.tm_mday = s.day;
    tm.tm_hour = s.hours;
    tm.tm_min = s.minutes;
    tm.tm_sec = s.seconds;
    tm.tm_isdst = -1;
    const timespec times[2] = {{std::mktime(&tm), 0}, {std::mktime(&tm), 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

// A file of `size` bytes that occupies no disk space.
inline void makeSparse(const std::string& path, off_t size) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0) << path;
    ASSERT_EQ(ftruncate(fd, size), 0) << path;
    close(fd);
}

// The options of a run on the drive; the test's time zone reaches NUKO as well.
inline support::RunOptions localTime() {
    support::RunOptions options;
    if (const char* tz = std::getenv("TZ")) options.env.push_back({"TZ", tz});
    return options;
}

// What NUKO prints for the files it deleted, named in the order they were given.
inline std::string deletedOutput(const std::vector<std::string>& names) {
    std::string out;
    for (const std::string& name : names) out += name + "\n";
    if (!names.empty()) out += std::to_string(names.size()) + " files and 0 directories deleted\n";
    return out;
}

}  // namespace selecte2e
