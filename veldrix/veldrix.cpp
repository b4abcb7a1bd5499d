// VELDRIX: the help, the switch check, the directory check, then the display or the change.
// Nothing is changed unless every switch is valid and the directory exists.
#include "veldrix/veldrix.h"

#include "veldrix/attributes.h"

#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

namespace veldrix {
namespace {

constexpr char kBanner[] = "VELDRIX V.1.0\n";
constexpr char kUsage[] =
    "\nUsage: VELDRIX [+R | -R][+S | -S][+H | -H][+A | -A] [DRIVE:][PATH]DIRECTORY\n"
    "       VELDRIX /? displays this help message\n";
constexpr char kHelpArgument[] = "/?";

void printHelp() {
    std::fputs(kBanner, stdout);
    std::fputs(kUsage, stdout);
}

// "/?" anywhere wins over everything else, even where a switch or the directory should stand.
bool asksForHelp(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], kHelpArgument) == 0) return true;
    }
    return false;
}

// Every argument but the last must be a switch; the first that is not is reported and ends
// the program before anything is read or changed.
std::optional<std::vector<Switch>> checkSwitches(char** arguments, int count) {
    std::vector<Switch> switches;
    for (int i = 0; i < count; ++i) {
        std::optional<Switch> change = parseSwitch(arguments[i]);
        if (!change) {
            std::printf("Error: Invalid command line argument %s\n", arguments[i]);
            std::fputs(kUsage, stdout);
            return std::nullopt;
        }
        switches.push_back(*change);
    }
    return switches;
}

std::optional<FILESTATUS3> queryDirectory(const char* directory) {
    FILESTATUS3 status{};
    APIRET rc = DosQueryPathInfo(directory, FIL_STANDARD, &status, sizeof status);
    if (rc != NO_ERROR || (status.attrFile & FILE_DIRECTORY) == 0) {
        std::printf("Error: %s is not a valid directory\n", directory);
        std::fputs(kUsage, stdout);
        return std::nullopt;
    }
    return status;
}

// The record goes back whole, as read, with only the attribute word changed.
void changeAttributes(const char* directory, FILESTATUS3 status,
                      const std::vector<Switch>& switches) {
    for (Switch change : switches) status.attrFile = applySwitch(status.attrFile, change);
    APIRET rc = DosSetPathInfo(directory, FIL_STANDARD, &status, sizeof status, 0);
    if (rc != NO_ERROR) std::printf("Error: Cannot change attributes of directory %s\n", directory);
}

}  // namespace

int run(int argc, char** argv) {
    // The Linux habits, only as the first argument: a directory named --help elsewhere on the
    // line is still a directory.
    if (argc >= 2 && std::strcmp(argv[1], "--version") == 0) {
        std::fputs("veldrix " NUKO_VERSION "\n", stdout);
        return 0;
    }
    if (argc < 2 || asksForHelp(argc, argv) || std::strcmp(argv[1], "--help") == 0) {
        printHelp();
        return 0;
    }
    const int last = argc - 1;
    std::optional<std::vector<Switch>> switches = checkSwitches(argv + 1, last - 1);
    if (!switches) return 0;
    const char* directory = argv[last];
    std::optional<FILESTATUS3> status = queryDirectory(directory);
    if (!status) return 0;
    if (switches->empty())
        std::fputs(displayLine(status->attrFile, directory).c_str(), stdout);
    else
        changeAttributes(directory, *status, *switches);
    return 0;
}

}  // namespace veldrix
