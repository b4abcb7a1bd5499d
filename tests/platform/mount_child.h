// Runs part of a test in a forked child with a private mount namespace, so that whatever it
// mounts disappears with it.
#pragma once

#include <functional>

// Exit code of a child that could not have its own mount namespace.
inline constexpr int kNoMountNamespace = 251;

// The body's result (0..250), kNoMountNamespace, or -1 when the child died otherwise.
int inMountNamespace(const std::function<int()>& body);
