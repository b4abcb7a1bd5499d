// What the end-to-end tests of the spine share: a drive C: on a fresh temporary directory,
// with the working directory C:\WORK, and NUKO run there without the start question.
#pragma once

#include <gtest/gtest.h>

#include "support/harness.h"

#include <string>
#include <vector>

namespace core {

class Drive {
public:
    support::TempDir root;

    std::string at(const std::string& relative) const { return root / relative; }
    void file(const std::string& relative, const std::string& content = "data") const {
        support::writeFile(at(relative), content);
    }
    void dir(const std::string& relative) const { support::makeDir(at(relative)); }
    bool exists(const std::string& relative) const { return support::exists(at(relative)); }

    // NUKO with /N after the given arguments, its working directory C:\WORK (or cwd).
    support::RunResult nuko(std::vector<std::string> args, const std::string& cwd = "WORK",
                            support::RunOptions options = {}) const {
        args.push_back("/N");
        support::makeDir(at(cwd));
        return support::runOnDrive(support::kNuko, root, args, cwd, options);
    }
};

class OnDrive : public ::testing::Test, public Drive {};

inline std::string summary(long files, long dirs) {
    return std::to_string(files) + " files and " + std::to_string(dirs) + " directories deleted\n";
}

}  // namespace core
