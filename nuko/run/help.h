// The help of NUKO: the four pages when no argument is given or the first one begins with a
// slash, the Linux help of --help, and the version line of --version.
#pragma once

namespace nuko {

// Prints the four help pages; on a terminal it waits for one key press before each page after
// the first, and Ctrl+C there ends the help.
void showHelp();

// The help of --help: usage, every option and long option, the environment, the exit statuses
// and the manual page, at most 80 lines, waiting for no key.
void showLinuxHelp();

// "nuko VERSION" and a line feed.
void showVersion();

}  // namespace nuko
