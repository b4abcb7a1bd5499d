// In-process code run in a child process of the test, with keys waiting on its standard input
// and its standard output captured whole, so that the keyboard layer starts afresh every time.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace support {

// Standard input of the child: a pipe, which ends after the keys, or a pseudo-terminal in raw
// mode, which stays open until the work is done.
enum class KeyInput { Pipe, Terminal };

struct Exchange {
    std::string output;  // standard output of the child, whole
    int result = -1;     // what the work returned, as the child's exit status
};

Exchange inChild(KeyInput input, std::string_view keys, const std::function<int()>& work);

}  // namespace support
