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
#include <vector>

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

inline const std::string kAbortQuestion = "\rAbort NUKO ([Y]es [N]o) -> ";

// The lines of deleted files between two points of a terminal's output.
inline std::vector<std::string> linesBetween(const std::string& out, std::size_t from, std::size_t to) {
    std::vector<std::string> lines;
    for (std::size_t at = from; at < to;) {
        const std::size_t end = out.find("\r\n", at);
        if (end == std::string::npos || end > to) break;
        lines.push_back(out.substr(at, end - at));
        at = end + 2;
    }
    return lines;
}

// A run on a terminal whose abort question came twice, answered No and then Yes: the lines
// printed before the first, between the No and the second, and after the Yes, in that order,
// and the summary that ends them.
struct AbortedRun {
    std::vector<std::string> lines;
    std::string summary;
};

inline AbortedRun linesAroundTheQuestions(const std::string& out, std::size_t firstQuestion,
                                          std::size_t secondQuestion) {
    // Each answer is its key and the line's end.
    const std::size_t answered = kAbortQuestion.size() + 3;
    AbortedRun run;
    run.lines = linesBetween(out, 0, firstQuestion);
    for (const std::string& line : linesBetween(out, firstQuestion + answered, secondQuestion))
        run.lines.push_back(line);
    const std::size_t afterYes = secondQuestion + answered;
    std::vector<std::string> rest =
        afterYes <= out.size() ? linesBetween(out, afterYes, out.size()) : std::vector<std::string>{};
    if (rest.empty()) {
        ADD_FAILURE() << "no summary after the answer Yes: " << out.substr(std::min(afterYes, out.size()));
        return run;
    }
    run.summary = rest.back();
    rest.pop_back();
    for (const std::string& line : rest) run.lines.push_back(line);
    return run;
}

}  // namespace parallel_e2e
