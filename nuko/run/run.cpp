// NUKO's spine: the run sequence, and the resolution of each name into the Target that the
// directory processor works on.
#include "nuko/run/run.h"

#include "nuko/console/console.h"
#include "nuko/core/ascii.h"
#include "nuko/core/parallel.h"
#include "nuko/core/paths.h"
#include "nuko/core/print.h"
#include "nuko/core/read_ahead.h"
#include "nuko/run/long_options.h"
#include "nuko/run/names.h"
#include "nuko/run/options.h"
#include "nuko/select/select.h"
#include "nuko/walk/walk.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

namespace nuko {

namespace {

constexpr ULONG kFsQueryLength = 132;
// The helpers read the statuses of a flat directory's coming files, and free the files the one
// thread that deletes them has unlinked: four keep ahead of it, and more would only pass cache
// lines back and forth.
constexpr ULONG kReadAheadHelpers = 4;

// A literal name means only the entries spelled exactly as it is, from its resolution to the
// end of its walk; every other name follows the rule of OS/2 names.
class SpellingRule {
public:
    explicit SpellingRule(NameForm form) { LxSetExactSpelling(form == NameForm::Literal); }
    ~SpellingRule() { LxSetExactSpelling(false); }
    SpellingRule(const SpellingRule&) = delete;
    SpellingRule& operator=(const SpellingRule&) = delete;
};

// The directory a --files0-from name was found in is held for that name's walk alone.
struct ListedDirectoryHold {
    ListedDirectoryHold() = default;
    ~ListedDirectoryHold() { LxReleaseListedDirectory(); }
    ListedDirectoryHold(const ListedDirectoryHold&) = delete;
    ListedDirectoryHold& operator=(const ListedDirectoryHold&) = delete;
};

// The names one by one until they run out or the user aborts.
void processAllNames(char** argv) {
    NameForm form = NameForm::Mask;
    while (nextName(argv, target.nameBuffer, form) == NameSource::Name) {
        const SpellingRule spelling(form);
        const ListedDirectoryHold listedDirectory;
        if (resolveTarget(target.nameBuffer, form) == Resolution::Refused) continue;
        const parallel::NameWalk walk;
        if (processDirectory(target.searchDir) == WalkResult::Abort) {
            noteFailure();
            break;
        }
    }
}

void printSummary() {
    if (settings.quiet == 1) return;
    if (counters.filesDeleted == 0 && counters.dirsRemoved == 0) return;
    const char* format = settings.summaryFormat;
    if (settings.dryRun == 1) format = format == kSummaryEa ? kSummaryEaDryRun : kSummaryDeleteDryRun;
    std::printf(format, long(counters.filesDeleted), long(counters.dirsRemoved));
}

// Appends text to a zero-terminated buffer of `size` bytes; false (buffer unchanged) when it
// does not fit.
bool append(char* buffer, std::size_t size, std::string_view text) {
    const std::size_t length = std::strlen(buffer);
    if (length + text.size() >= size) return false;
    std::memcpy(buffer + length, text.data(), text.size());
    buffer[length + text.size()] = '\0';
    return true;
}

// On Linux the working directory can lie outside every drive; the name then has no drive to
// be taken from, and the user is told how drives come about.
bool setCurrentDrive() {
    ULONG disk = 0;
    ULONG logical = 0;
    const APIRET rc = DosQueryCurrentDisk(&disk, &logical);
    if (rc == NO_ERROR && disk >= 1 && disk <= 26) {
        std::snprintf(target.drive, sizeof target.drive, "%c:", char('A' + disk - 1));
        return true;
    }
    target.drive[0] = '\0';
    std::fputs(rc == ERROR_INVALID_DRIVE ? kNoDrive : kNoCurrentDirectory, stdout);
    noteFailure();
    return false;
}

ULONG driveNumber(const char* drive) {
    const char letter = asciiUpper(drive[0]);
    return letter >= 'A' && letter <= 'Z' ? ULONG(letter - 64) : 0;
}

// cwdPath: the drive, a backslash, and the drive's current directory with its own backslash.
bool readCurrentDirectory() {
    char current[CCHMAXPATH] = {};
    ULONG length = sizeof current;
    const ULONG disk = driveNumber(target.drive);
    if (disk == 0 || DosQueryCurrentDir(disk, reinterpret_cast<PBYTE>(current), &length) != NO_ERROR) {
        printWithName(kCannotAccessDrive, target.drive);
        return false;
    }
    current[sizeof current - 1] = '\0';
    target.cwdPath[0] = '\0';
    append(target.cwdPath, sizeof target.cwdPath, target.drive);
    append(target.cwdPath, sizeof target.cwdPath, "\\");
    if (current[0] == '\0') return true;
    // A Linux working directory can lie deeper than any OS/2 path reaches.
    if (!append(target.cwdPath, sizeof target.cwdPath - 1, current)) {
        printPathError(kTooLong, {target.cwdPath, current});
        return false;
    }
    append(target.cwdPath, sizeof target.cwdPath, "\\");
    return true;
}

// A relative or missing directory is taken from the drive's current directory, and then
// shown without it.
bool anchorDirectory(USHORT parts) {
    const char* cwdDir = target.cwdPath + 2;
    const LONG cwdLength = LONG(std::strlen(target.cwdPath));
    if ((parts & kPartDirectory) == 0) {
        std::strcpy(target.dirPart, cwdDir);
        target.displayOffset = cwdLength;
        return true;
    }
    if (target.dirPart[0] == '\\') return true;
    if (std::strlen(cwdDir) + std::strlen(target.dirPart) > std::size_t(kPartMax)) {
        printPathError(kTooLong, {target.cwdPath, target.dirPart});
        return false;
    }
    char relative[kPartBuffer];
    std::strcpy(relative, target.dirPart);
    std::strcpy(target.dirPart, cwdDir);
    std::strcat(target.dirPart, relative);
    target.displayOffset = cwdLength;
    return true;
}

void buildMask(USHORT parts) {
    target.maskForm = target.form;
    target.mask[0] = '\0';
    if (parts & kPartBaseName) std::strcpy(target.mask, target.baseName);
    if (parts & kPartExtension) append(target.mask, sizeof target.mask, target.extension);
}

// A name that is a directory is searched with "*" inside it. A name that several entries
// could mean is refused here, whichever of its components they are, and so is one that cannot
// be looked at.
bool checkLengthAndDirectory() {
    char full[2 * kPartBuffer + 8] = {};
    std::snprintf(full, sizeof full, "%s%s%s", target.drive, target.dirPart, target.mask);
    if (std::strlen(full) >= std::size_t(kPathBuffer)) {
        printPathError(kTooLong, {full});
        return false;
    }
    FILESTATUS3 status{};
    const APIRET rc = DosQueryPathInfo(full, FIL_STANDARD, &status, sizeof status);
    if (rc == ERROR_AMBIGUOUS_NAME) {
        printWithPath(kAmbiguousName, full);
        return false;
    }
    // A name whose status cannot be read might be a directory: taken for a mask, its files
    // would be passed over without a word.
    if (rc != NO_ERROR && rc != ERROR_FILE_NOT_FOUND && rc != ERROR_PATH_NOT_FOUND) {
        printWithPath(kCannotSearchDirectory, full);
        return false;
    }
    // A directory that a dry run would have removed for an earlier name is no longer one.
    const bool gone = settings.dryRun == 1 && wouldBeGone(full);
    if (rc == NO_ERROR && (status.attrFile & FILE_DIRECTORY) != 0 && !gone) {
        // A listed directory is only itself: its own removal under /D, when it is empty at its
        // turn. find lists a directory whose files are new when the directory is old.
        const bool itselfOnly = target.entryOnly;
        // Fits: the full path above is shorter than kPathBuffer.
        std::size_t length = std::strlen(target.dirPart);
        const std::size_t maskLength = std::strlen(target.mask);
        std::memcpy(target.dirPart + length, target.mask, maskLength);
        length += maskLength;
        // "sub\" already ends in its separator; a doubled one would show as sub\\A.TXT.
        if (length == 0 || target.dirPart[length - 1] != '\\') target.dirPart[length++] = '\\';
        target.dirPart[length] = '\0';
        // Inside a directory that a typed name named, every file is meant; inside a listed one,
        // none (no file has an empty name).
        std::strcpy(target.mask, itselfOnly ? "" : "*");
        target.maskForm = NameForm::Mask;
    }
    std::snprintf(target.searchDir, sizeof target.searchDir, "%s%s", target.drive, target.dirPart);
    return true;
}

bool readFileSystemName() {
    alignas(FSQBUFFER2) unsigned char buffer[kFsQueryLength] = {};
    auto* info = reinterpret_cast<FSQBUFFER2*>(buffer);
    ULONG length = kFsQueryLength;
    const APIRET rc = DosQueryFSAttach(target.drive, 1, FSAIL_QUERYNAME, info, &length);
    const std::size_t nameAt = offsetof(FSQBUFFER2, szName) + info->cbName + 1;
    const bool fits = nameAt + info->cbFSDName < kFsQueryLength;
    if (rc != NO_ERROR || (info->iType != FSAT_LOCALDRV && info->iType != FSAT_REMOTEDRV) || !fits ||
        info->cbFSDName > 20) {
        printWithName(kUnknownFileSystem, target.drive);
        return false;
    }
    const char* driver = reinterpret_cast<const char*>(buffer + nameAt);
    const void* end = std::memchr(driver, '\0', info->cbFSDName);
    const std::size_t driverLength =
        end != nullptr ? std::size_t(static_cast<const char*>(end) - driver) : info->cbFSDName;
    std::memcpy(target.fsName, driver, driverLength);
    target.fsName[driverLength] = '\0';
    return true;
}

// Rename-move gives every file its temporary name in its own directory, through the directory
// its search holds, on every file system: a name elsewhere (the drive's root, as on HPFS) would
// carry the file out of the directory it was found in. So nothing is put into TMP, which other
// threads of the walk may be reading the environment beside.
void setTargetSwitches() {
    settings.overwrite = settings.overwriteRequested;
    settings.renameMove = settings.renameMoveRequested;
}

// Every OS2_DRIVES entry that names no drive is said once, before anything is done.
void reportUnusableDrives() {
    PCSZ entry = nullptr;
    ULONG length = 0;
    ULONG reason = 0;
    for (ULONG i = 0; LxQueryUnusableDriveEntry(i, &entry, &length, &reason) == NO_ERROR; ++i) {
        printWithName(kUnusedDriveEntry, std::string_view(entry, length));
        std::fputs(LxDriveEntryReasonText(reason), stdout);
    }
}

// How the process ends, once everything is printed: by SIGPIPE when standard output's reader
// went away, by SIGINT after Ctrl+C (the terminal given back first), else with the status the
// run earned; a failed write is said once, on standard error, as the one thing output cannot.
int endOfRun() {
    std::fflush(stdout);
    PCSZ reason = nullptr;
    const APIRET output = LxQueryOutputFailure(&reason);
    if (output == ERROR_BROKEN_PIPE) LxEndBySignal(LX_END_OUTPUT_GONE);
    if (output != NO_ERROR) {
        std::fprintf(stderr, "nuko: write error: %s\n", reason);
        noteOutputFailure();
    }
    if (interruptedByCtrlC()) LxEndBySignal(LX_END_INTERRUPTED);
    return int(exitStatus());
}

}  // namespace

namespace {

// The directory of a listed name, shown as the OS/2 path that leads there: an absolute one
// through the drive that holds it, a relative one within the current directory, as a typed
// name is shown. False when it was refused (said).
bool showListedDirectory(const char* name, const std::string& directory, bool hasDirectory) {
    char drivePath[kPathBuffer + 4];
    if (directory[0] == '/') {
        switch (LxOs2PathOfLinuxPath(directory.c_str(), drivePath, sizeof drivePath)) {
        case NO_ERROR: break;
        case ERROR_INVALID_DRIVE: printWithName(kOnNoDrive, name); return false;
        default: printPathError(kTooLong, {name}); return false;
        }
        target.drive[0] = drivePath[0];
        target.drive[1] = ':';
        target.drive[2] = '\0';
        std::strcpy(target.displayDrive, target.drive);
        if (!readCurrentDirectory()) return false;
        const std::string_view rest(drivePath + 2);
        if (rest.size() + 1 > std::size_t(kPartMax)) {
            printPathError(kTooLong, {name});
            return false;
        }
        std::memcpy(target.dirPart, rest.data(), rest.size());
        std::size_t length = rest.size();
        if (target.dirPart[length - 1] != '\\') target.dirPart[length++] = '\\';
        target.dirPart[length] = '\0';
        return true;
    }
    target.displayDrive[0] = '\0';
    if (!setCurrentDrive() || !readCurrentDirectory()) return false;
    std::string dirPart = target.cwdPath + 2;
    if (hasDirectory) {
        for (const char c : directory) dirPart += c == '/' ? '\\' : c;
        dirPart += '\\';
    }
    if (dirPart.size() > std::size_t(kPartMax)) {
        printPathError(kTooLong, {target.cwdPath, name});
        return false;
    }
    std::strcpy(target.dirPart, dirPart.c_str());
    target.displayOffset = LONG(std::strlen(target.cwdPath));
    return true;
}

// A name of a --files0-from list is a Linux path, as find printed it: only `/` separates, and a
// backslash is a byte of a name. Its directory is held through its Linux path, and the name is
// the one entry spelled so in it. The working directory and those above it (".", "..") hold
// nothing to do: a listed directory is only itself, and they are never removed.
Resolution resolveListedName(const char* name) {
    target.form = NameForm::Literal;
    target.entryOnly = true;
    target.displayOffset = 2;
    std::string_view text(name);
    while (text.size() > 1 && text.back() == '/') text.remove_suffix(1);
    const std::size_t slash = text.rfind('/');
    const std::string_view last = slash == std::string_view::npos ? text : text.substr(slash + 1);
    if (last.empty()) {
        printWithName(kNotValidFilename, name);
        return Resolution::Refused;
    }
    if (last == "." || last == "..") return Resolution::Refused;
    const std::string directory = slash == std::string_view::npos ? std::string(".")
                                  : slash == 0                    ? std::string("/")
                                                                  : std::string(text.substr(0, slash));
    // a:b is a file in the working directory, shown as .\a:b so that it never reads as drive A:.
    const bool driveLike = slash == std::string_view::npos && text.size() >= 2 && text[1] == ':';
    if (!showListedDirectory(name, directory, slash != std::string_view::npos || driveLike)) return Resolution::Refused;
    if (last.size() > std::size_t(kPartMax)) {
        printPathError(kTooLong, {name});
        return Resolution::Refused;
    }
    std::memcpy(target.mask, last.data(), last.size());
    target.mask[last.size()] = '\0';
    target.maskForm = NameForm::Literal;
    char spelled[kPathBuffer + 4];
    std::snprintf(spelled, sizeof spelled, "%s%s", target.drive, target.dirPart);
    switch (LxHoldListedDirectory(directory.c_str(), spelled)) {
    case NO_ERROR: break;
    case ERROR_PATH_NOT_FOUND: return Resolution::Refused;  // it names nothing
    case ERROR_INVALID_DRIVE: printWithName(kOnNoDrive, name); return Resolution::Refused;
    default:
        spelled[std::strlen(spelled) - 1] = '\0';
        printWithPath(kCannotSearchDirectory, spelled);
        return Resolution::Refused;
    }
    if (!checkLengthAndDirectory() || !readFileSystemName()) return Resolution::Refused;
    setTargetSwitches();
    return Resolution::Accepted;
}

}  // namespace

Resolution resolveTarget(const char* name, NameForm form) {
    if (form == NameForm::Literal) return resolveListedName(name);
    target.form = form;
    target.entryOnly = false;
    target.displayOffset = 2;
    const USHORT parts = splitPath(name, target.drive, target.dirPart, target.baseName, target.extension);
    if (parts == kPartTooLong) {
        printPathError(kTooLong, {name});
        return Resolution::Refused;
    }
    std::strcpy(target.displayDrive, target.drive);
    if ((parts & kPartDrive) == 0 && !setCurrentDrive()) return Resolution::Refused;
    if (!readCurrentDirectory()) return Resolution::Refused;
    if (!anchorDirectory(parts)) return Resolution::Refused;
    buildMask(parts);
    if (!checkLengthAndDirectory()) return Resolution::Refused;
    if (!readFileSystemName()) return Resolution::Refused;
    setTargetSwitches();
    return Resolution::Accepted;
}

int runNuko(int argc, char** argv) {
    LxWatchOutput();
    setStartValues(argc);
    if (parseOptions(argc, argv) != Options::Go) {
        releaseOptionLists();
        return endOfRun();
    }
    if (settings.dryRun == 1) beginDryRun();
    reportUnusableDrives();
    DosError(FERR_DISABLEHARDERR);
    keepKeysApartFromLists(argv);
    bool start = true;
    if (settings.noStartPrompt == 0) {
        start = confirmStart(argv);
        std::printf("\n");
    }
    if (start) {
        // A dry run remembers entry after entry what it would have removed: it stays serial.
        const int threads = settings.dryRun == 1 ? 1 : parallel::threadsWanted();
        // A flat directory is deleted by one thread, in order; others read the statuses ahead,
        // and the content of a directory's coming files is searched ahead on threads of its own.
        // The helpers come first, while this is the only thread: what the layer prepares for
        // them is cheaper then.
        if (threads > 1) LxSetReadAhead(kReadAheadHelpers);
        {
            // Begun before the walk's threads print anything, off the screen before the summary.
            const StatusLine status;
            parallel::start(threads, walkSubtree, endCarriedDirectory, lookAtKeyboardWhileWaiting);
            if (settings.searchStrings.count > 0)
                readahead::start(parallel::threads(), searchAllStrings, checkAbortKey);
            processAllNames(argv);
            readahead::stop();
            LxSetReadAhead(0);
            parallel::stop();
        }
        printSummary();
    }
    DosError(FERR_ENABLEHARDERR);
    releaseOptionLists();
    closeInputList();
    // A stop asked for by a signal or by a reader gone is an abort, also where it came at a
    // question.
    if (LxStopRequested()) noteFailure();
    return endOfRun();
}

}  // namespace nuko
