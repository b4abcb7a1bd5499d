// What the tests of the walk on every core compare: the output of a run on one thread and of
// the same run on several, whole, with the place where they part shown when they do.
#pragma once

#include <gtest/gtest.h>

#include <string>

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

}  // namespace parallel_e2e
