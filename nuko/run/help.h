// The help of NUKO, shown when no argument is given or the first one begins with a slash.
#pragma once

namespace nuko {

// Prints the four help pages, waiting for one key press before each page after the first.
void showHelp();

}  // namespace nuko
