// What the tests of the walk on every core compare: the output of a run on one thread and of
// the same run on several, whole, with the place where they part shown when they do; and the
// trees the two runs leave.
#pragma once

#include "support/harness.h"
#include "support/xattrs.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <system_error>

namespace parallel_e2e {

inline void expectSameOutput(const std::string& serial, const std::string& parallel) {
    EXPECT_GT(serial.size(), 0u);
    if (serial == parallel) return;
    std::size_t at = 0;
    while (at < serial.size() && at < parallel.size() && serial[at] == parallel[at]) ++at;
    const std::size_t line = serial.rfind('\n', at);
    const std::size_t from = line == std::string::npos ? 0 : line;
    ADD_FAILURE() << "the outputs differ at byte " << at << ":\nserial:   " << serial.substr(from, 300)
                  << "\nparallel: " << parallel.substr(from, 300);
}

// Every entry below the drive: its type, mode and size, the contents of a file its owner may
// read (hashed: some are megabytes) and the user attributes of all but a link. The trash
// (data/) is left out: the numbers it gives the many files of one name follow the order in
// which they arrive.
inline std::map<std::string, std::string> snapshot(const support::TempDir& drive) {
    std::map<std::string, std::string> entries;
    for (const auto& item : std::filesystem::recursive_directory_iterator(drive.path())) {
        const std::string path = item.path().string();
        const std::string relative = path.substr(drive.path().size());
        if (relative.rfind("/data", 0) == 0) continue;
        struct stat st {};
        EXPECT_EQ(::lstat(path.c_str(), &st), 0);
        std::string line = std::to_string(st.st_mode) + " " + std::to_string(st.st_size);
        if (S_ISREG(st.st_mode) && (st.st_mode & 0400) != 0)
            line += " " + std::to_string(std::hash<std::string>{}(support::readFile(path)));
        if (!S_ISLNK(st.st_mode))
            for (const std::string& ea : support::userEas(path)) line += " " + ea + "=" + support::eaValue(path, ea);
        entries[relative] = line;
    }
    return entries;
}

// The regular files below the directory, however deep.
inline std::size_t filesIn(const std::string& directory) {
    std::size_t count = 0;
    std::error_code error;
    for (const auto& item : std::filesystem::recursive_directory_iterator(directory, error))
        if (item.is_regular_file()) ++count;
    return count;
}

}  // namespace parallel_e2e
