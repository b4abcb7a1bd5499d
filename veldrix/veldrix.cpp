// VELDRIX: the help, the switch check, the directory check, then the display or the change.
// Nothing is changed unless every switch is valid and the directory exists.
#include "veldrix/veldrix.h"

#include "veldrix/attributes.h"

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veldrix {
namespace {

constexpr char kBanner[] = "VELDRIX V.1.0\n";
constexpr char kUsage[] =
    "\nUsage: VELDRIX [+R | -R][+S | -S][+H | -H][+A | -A] [DRIVE:][PATH]DIRECTORY\n"
    "       VELDRIX /? displays this help message\n";
constexpr char kHelpArgument[] = "/?";
// The help of --help, in the form Linux tools give it; "veldrix" alone and /? keep OS/2's text.
constexpr char kLinuxHelp[] = R"help(Usage: veldrix [SWITCH...] DIRECTORY
       veldrix --help | --version
Show the read-only, hidden, system and archive attributes of one directory,
or change them. The switches come before the directory, are applied in their
order and ignore letter case; the directory is the last argument.

Switches:
  +R, -R       set or clear read-only (the owner's write permission)
  +H, -H       set or clear hidden (in the extended attribute user.DOSATTRIB,
               where Samba, Wine and dosemu2 keep it)
  +S, -S       set or clear system (in user.DOSATTRIB)
  +A, -A       set or clear archive (in user.DOSATTRIB)
  /?           the OS/2 usage text, as veldrix alone shows it

Long options:
  --help       this help
  --version    the version
  --           what follows is the directory, even one that begins with --

The directory alone is shown as one line: A archive, D directory, S system,
H hidden, R read-only, then its name. DIRECTORY is [DRIVE:][PATH]DIRECTORY.

Environment:
  OS2_DRIVES   drive letters, as "D=/mnt/data;C=/home/ann" (C: is /)

Exit status: 0 shown or changed, 1 the change failed, 2 a bad switch or no
such directory.

Full documentation: man veldrix
)help";
constexpr char kNoDrive[] =
    "Error: the current directory is on no drive (OS2_DRIVES maps drive letters to directories)\n";
constexpr char kCannotChange[] = "Error: Cannot change attributes of directory %s\n";

// A message whose one "%s" is a name: written, never formatted, and shown on a terminal
// without the bytes that would steer it.
void printWithName(std::string_view format, std::string_view name) {
    const std::size_t at = format.find("%s");
    std::fwrite(format.data(), 1, at, stdout);
    LxWriteName(name.data(), ULONG(name.size()));
    std::fwrite(format.data() + at + 2, 1, format.size() - at - 2, stdout);
}

void printHelp() {
    std::fputs(kBanner, stdout);
    std::fputs(kUsage, stdout);
}

// "/?" anywhere wins over everything else, even where a switch or the directory should stand.
bool asksForHelp(const std::vector<char*>& arguments) {
    for (const char* argument : arguments) {
        if (std::strcmp(argument, kHelpArgument) == 0) return true;
    }
    return false;
}

enum class LongOption { None, Help, Version, Refused };

// The Linux long options, wherever they stand, until a bare "--", which ends them and is no
// argument itself: veldrix -- --help names the directory --help. What is left are VELDRIX's
// own arguments, in their order. An unknown --word is refused before anything is looked at.
LongOption takeLongOptions(int argc, char** argv, std::vector<char*>& rest) {
    bool ended = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (ended || argument.substr(0, 2) != "--") {
            rest.push_back(argv[i]);
            continue;
        }
        if (argument == "--") {
            ended = true;
        } else if (argument == "--help") {
            return LongOption::Help;
        } else if (argument == "--version") {
            return LongOption::Version;
        } else {
            printWithName(
                "Error: unknown option %s (VELDRIX's switches begin with + or -; veldrix --help shows them)\n",
                argument);
            return LongOption::Refused;
        }
    }
    return LongOption::None;
}

// Every argument but the last must be a switch; the first that is not is reported and ends
// the program before anything is read or changed.
std::optional<std::vector<Switch>> checkSwitches(char** arguments, int count) {
    std::vector<Switch> switches;
    for (int i = 0; i < count; ++i) {
        std::optional<Switch> change = parseSwitch(arguments[i]);
        if (!change) {
            printWithName("Error: Invalid command line argument %s\n", arguments[i]);
            std::fputs(kUsage, stdout);
            return std::nullopt;
        }
        switches.push_back(*change);
    }
    return switches;
}

// Every OS2_DRIVES entry that names no drive is said once, before the directory is looked for.
void reportUnusableDrives() {
    PCSZ entry = nullptr;
    ULONG length = 0;
    ULONG reason = 0;
    for (ULONG i = 0; LxQueryUnusableDriveEntry(i, &entry, &length, &reason) == NO_ERROR; ++i) {
        printWithName("Error: OS2_DRIVES entry %s is not used: ", std::string_view(entry, length));
        std::fputs(LxDriveEntryReasonText(reason), stdout);
    }
}

// A name without a drive, while the working directory lies under no drive: no directory is
// missing, the name has no drive to be looked for on. Said as NUKO says it.
bool onNoDrive(const char* directory) {
    const bool hasDrive = directory[0] != '\0' && directory[1] == ':';
    ULONG disk = 0;
    ULONG logical = 0;
    return !hasDrive && DosQueryCurrentDisk(&disk, &logical) == ERROR_INVALID_DRIVE;
}

// The exit status, where Linux differs from OS/2, where VELDRIX always ends with 0: a script
// can tell a change that failed from a command line that named no directory.
enum class Status : int { Done = 0, ChangeFailed = 1, Refused = 2 };

// The directory's record; none when there is none to be had (its message printed, `failed` the
// status). A name that leads to nothing, or to no directory, is a refusal; a directory that
// cannot be looked at (its attributes unreadable) is a failure: a change says it cannot change
// them, a display that it has no directory to show.
std::optional<FILESTATUS3> queryDirectory(const char* directory, bool changing, Status& failed) {
    failed = Status::Refused;
    FILESTATUS3 status{};
    APIRET rc = DosQueryPathInfo(directory, FIL_STANDARD, &status, sizeof status);
    // Several directories that differ only in letter case, none spelled as typed: none of
    // them is meant.
    if (rc == ERROR_AMBIGUOUS_NAME) {
        printWithName("Error: %s is ambiguous: several names differ from it only in letter case\n", directory);
        std::fputs(kUsage, stdout);
        return std::nullopt;
    }
    if (rc != NO_ERROR && onNoDrive(directory)) {
        std::fputs(kNoDrive, stdout);
        return std::nullopt;
    }
    if (rc != NO_ERROR && rc != ERROR_FILE_NOT_FOUND && rc != ERROR_PATH_NOT_FOUND && rc != ERROR_INVALID_DRIVE) {
        failed = Status::ChangeFailed;
        if (changing) {
            printWithName(kCannotChange, directory);
            return std::nullopt;
        }
    }
    if (rc != NO_ERROR || (status.attrFile & FILE_DIRECTORY) == 0) {
        printWithName("Error: %s is not a valid directory\n", directory);
        std::fputs(kUsage, stdout);
        return std::nullopt;
    }
    return status;
}

// The record goes back whole, as read, with only the attribute word changed. False when the
// change failed (its message printed).
bool changeAttributes(const char* directory, FILESTATUS3 status, const std::vector<Switch>& switches) {
    for (Switch change : switches) status.attrFile = applySwitch(status.attrFile, change);
    APIRET rc = DosSetPathInfo(directory, FIL_STANDARD, &status, sizeof status, 0);
    if (rc == NO_ERROR) return true;
    printWithName(kCannotChange, directory);
    return false;
}

}  // namespace

int run(int argc, char** argv) {
    std::vector<char*> arguments;
    switch (takeLongOptions(argc, argv, arguments)) {
    case LongOption::None: break;
    case LongOption::Help: std::fputs(kLinuxHelp, stdout); return int(Status::Done);
    case LongOption::Version: std::fputs("veldrix " NUKO_VERSION "\n", stdout); return int(Status::Done);
    case LongOption::Refused: return int(Status::Refused);
    }
    if (arguments.empty() || asksForHelp(arguments)) {
        printHelp();
        return int(Status::Done);
    }
    const int last = int(arguments.size()) - 1;
    std::optional<std::vector<Switch>> switches = checkSwitches(arguments.data(), last);
    if (!switches) return int(Status::Refused);
    const char* directory = arguments[std::size_t(last)];
    reportUnusableDrives();
    Status failed = Status::Refused;
    std::optional<FILESTATUS3> status = queryDirectory(directory, !switches->empty(), failed);
    if (!status) return int(failed);
    if (switches->empty()) {
        // The letters as they stand, the name as a terminal may show it.
        const std::string line = displayLine(status->attrFile, "");
        std::fwrite(line.data(), 1, line.size() - 1, stdout);
        printWithName("%s\n", directory);
    } else if (!changeAttributes(directory, *status, *switches)) {
        return int(Status::ChangeFailed);
    }
    return int(Status::Done);
}

}  // namespace veldrix
