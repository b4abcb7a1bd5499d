// What the tests of a tree swapped under a walk share: a directory outside every drive, full
// of what an attacker would like a walk to reach, and a record of everything about it that a
// deletion, overwrite, rename, truncation, stamp or mode change would alter.
#pragma once

#include <gtest/gtest.h>

#include "nuko/run/run.h"
#include "support/harness.h"
#include "support/xattrs.h"

#include <sys/stat.h>
#include <sys/xattr.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace walk_safety {

// A NUKO run in this process, without the start question, and all that it printed.
inline std::string runNuko(std::vector<std::string> args) {
    args.insert(args.begin(), "nuko");
    args.push_back("/N");
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    testing::internal::CaptureStdout();
    nuko::runNuko(int(args.size()), argv.data());
    std::fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

// The names in a directory, in no particular order; none when it does not exist.
inline std::vector<std::string> namesIn(const std::string& directory) {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(directory, error))
        names.push_back(entry.path().filename());
    return names;
}

class Outside {
public:
    support::TempDir dir;

    // victim/ (a.txt with an EA and attributes, a read-only ro.txt, sub/b.txt), a program
    // prog (0755), and a read-only directory rovictim/ with c.txt.
    Outside() {
        support::writeFile(at("victim/a.txt"), "precious secret");
        support::setEa(at("victim/a.txt"), "KEEP", "1");
        EXPECT_EQ(::setxattr(at("victim/a.txt").c_str(), "user.DOSATTRIB", "0x20", 5, 0), 0);
        support::writeFile(at("victim/ro.txt"), "read-only secret");
        support::setEa(at("victim/ro.txt"), "X", "1");
        EXPECT_EQ(::chmod(at("victim/ro.txt").c_str(), 0444), 0);
        support::writeFile(at("victim/sub/b.txt"), "more secrets");
        support::writeFile(at("prog"), "#!/bin/sh\n");
        EXPECT_EQ(::chmod(at("prog").c_str(), 0755), 0);
        support::writeFile(at("rovictim/c.txt"), "guarded");
        EXPECT_EQ(::chmod(at("rovictim").c_str(), 0555), 0);
    }
    std::string at(const std::string& relative) const { return dir / relative; }

    // Every entry's type, mode, size, contents, user attributes and last-write and change
    // stamps (the change stamp moves with any mode, attribute or name change).
    std::map<std::string, std::string> snapshot() const {
        std::map<std::string, std::string> entries;
        for (const auto& item : std::filesystem::recursive_directory_iterator(dir.path())) {
            const std::string path = item.path().string();
            struct stat st {};
            EXPECT_EQ(::lstat(path.c_str(), &st), 0);
            std::string line = std::to_string(st.st_mode) + " " + std::to_string(st.st_size) + " " +
                               std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec) + " " +
                               std::to_string(st.st_ctim.tv_sec) + "." + std::to_string(st.st_ctim.tv_nsec);
            if (S_ISREG(st.st_mode)) line += " [" + support::readFile(path) + "]";
            for (const std::string& ea : support::userEas(path)) line += " " + ea + "=" + support::eaValue(path, ea);
            entries[path.substr(dir.path().size())] = line;
        }
        return entries;
    }
};

}  // namespace walk_safety
