// The help of NUKO, shown when no argument is given, the first one begins with a slash or is
// --help; and the version line of --version.
#pragma once

namespace nuko {

// Prints the four help pages; on a terminal it waits for one key press before each page after
// the first, and Ctrl+C there ends the help.
void showHelp();

// "nuko VERSION" and a line feed.
void showVersion();

}  // namespace nuko
