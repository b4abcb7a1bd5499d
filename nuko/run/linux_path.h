// A Linux path typed where an option is expected: /var/tmp/x.log reads as an option to NUKO,
// whose options begin with a slash. When it names an existing entry, the refusal says how to
// write it.
#pragma once

namespace nuko {

// True when the argument begins with a slash and names an existing file or directory.
bool isExistingLinuxPath(const char* argument);

// After the refusal of such an argument: "       (a Linux path: write it as C:/..., or
// relative)" with the drive that holds it; nothing for any other argument.
void printLinuxPathHint(const char* argument);

}  // namespace nuko
