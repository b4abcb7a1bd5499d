// Starting the threads of a run's work.
#pragma once

#include <new>
#include <system_error>
#include <thread>
#include <vector>

namespace nuko {

// Starts `count` threads that run `loop`, as many as can be: a thread that cannot be started
// (no memory, a limit of processes) leaves its part to those that could be, the calling
// thread's alone at worst. Never throws.
inline void startThreads(std::vector<std::thread>& into, int count, void (*loop)()) {
    try {
        into.reserve(std::size_t(count > 0 ? count : 0));
        for (int i = 0; i < count; ++i) into.emplace_back(loop);
    } catch (const std::system_error&) {
    } catch (const std::bad_alloc&) {}
}

}  // namespace nuko
