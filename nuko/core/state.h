// The records of one NUKO run. Each exists once for the process and lives from start to exit:
// what the options asked for (Settings), what the run has done (RunCounters), the name now being
// worked on (Target), and the values that drive the name source (RunControl).
#pragma once

#include "nuko/core/memory.h"
#include "nuko/core/texts.h"
#include "platform/os2.h"

#include <utility>
#include <vector>

namespace nuko {

// Fixed limits, visible to the user, defined once.
inline constexpr int kPathMax = 259;     // characters of a full path
inline constexpr int kPathBuffer = 260;  // a full path and its terminating zero
inline constexpr int kPartMax = 255;     // characters of a directory, base name, extension, mask
inline constexpr int kPartBuffer = 256;
inline constexpr int kListCapacity = 16;  // entries of every option list
inline constexpr int kPatternMax = 254;   // characters of an overwrite or exclusion pattern

// What one piece of work on a file came to: the content test, the overwrite and rename-move.
// Failed costs this file only; the walk goes on.
enum class FileWork : short { Ok = 0, Abort = -1, Failed = -2 };

enum class DeleteCall : short { Delete, ForceDelete };

struct DateCondition {
    FDATE date;
    FTIME time;  // its two-second field is always 0
    char op[3];  // "LT", "LE", "GT", "GE", "EQ" or "NE"
};

struct SizeCondition {
    ULONGLONG size;  // bytes, at most 2^63-1
    char op[4];
};

struct TextSlot256 {
    char text[256];  // up to 255 characters and a terminating zero
};

struct TextSlot255 {
    char text[255];  // up to 254 characters and a terminating zero
};

// One block of kListCapacity entries, allocated with DosAllocMem when the first entry is added
// and released at the end of the run, or when the list goes.
template <typename Entry>
struct OptionList {
    Entry* entries = nullptr;
    short count = 0;

    OptionList() = default;
    ~OptionList() { release(); }
    OptionList(const OptionList&) = delete;
    OptionList& operator=(const OptionList&) = delete;
    OptionList(OptionList&& other) noexcept
        : entries(std::exchange(other.entries, nullptr)), count(std::exchange(other.count, 0)) {}
    OptionList& operator=(OptionList&& other) noexcept {
        if (this == &other) return *this;
        release();
        entries = std::exchange(other.entries, nullptr);
        count = std::exchange(other.count, 0);
        return *this;
    }

    // True when the list has its block, getting it now if this is the first entry.
    bool ensureBlock() {
        if (entries != nullptr) return true;
        PVOID block = nullptr;
        if (DosAllocMem(&block, ULONG(sizeof(Entry) * kListCapacity), PAG_COMMIT | PAG_READ | PAG_WRITE) != NO_ERROR)
            return false;
        entries = static_cast<Entry*>(block);
        return true;
    }

    // Frees the block; the count stays as it is.
    void release() {
        if (entries != nullptr) DosFreeMem(entries);
        entries = nullptr;
    }
};

// Copies at most `limit` characters of text into a slot of limit + 1 bytes, always terminated;
// a longer text is cut without a word.
inline void copyCut(char* slot, const char* text, int limit) {
    int i = 0;
    for (; i < limit && text[i] != '\0'; ++i) slot[i] = text[i];
    slot[i] = '\0';
}

struct Settings {
    short noStartPrompt = 0;                     // /N
    short recurse = 0;                           // /S
    short removeEmptyDirs = 0;                   // /D
    short deleteReadOnly = 0;                    // /R
    short pauseEachFile = 0;                     // /P; the answer All turns it off
    short overwrite = 0;                         // per target, from overwriteRequested
    short overwriteRequested = 0;                // /O, /O:
    short renameMove = 0;                        // per target, from renameMoveRequested
    short renameMoveRequested = 0;               // /O+, /O+:, /O-, /O-:
    short pauseEachDir = 0;                      // /Q; the answer All turns it off
    short ignoreEnvOptions = 0;                  // /I
    short quiet = 0;                             // /L
    short readOnlyDirsToo = 0;                   // /Y
    short skipReadOnlyDirs = 0;                  // /X
    short truncateFirst = 0;                     // /0
    short dryRun = 0;                            // --dry-run: everything but the changes
    DeleteCall deleteCall = DeleteCall::Delete;  // /F and every /O form: ForceDelete
    char overwritePattern[kPatternMax + 1] = {};
    LONG partialBytes = -1;  // -1 whole file, 0 nothing, n > 0 the first n bytes
    const char* filePrompt = kFilePromptDelete;
    const char* summaryFormat = kSummaryDelete;

    OptionList<DateCondition> dateConditions;
    OptionList<SizeCondition> sizeConditions;
    OptionList<TextSlot256> searchStrings;
    OptionList<TextSlot256> eaNames;  // count 0: delete files; -1: all EAs; n > 0: n names
    OptionList<TextSlot255> excludePatterns;
};

struct RunCounters {
    LONG filesDeleted = 0;  // in EA mode: files whose EAs were removed
    LONG dirsRemoved = 0;
};

// How the run ends, for its exit status. The seed's programs always end with 0; on Linux a
// script must be able to tell a run that did all it set out to do from one that failed, was
// aborted, or was refused before any work.
enum class ExitStatus : int { Done = 0, Failed = 1, Refused = 2 };

struct RunOutcome {
    bool failureSaid = false;  // an ERROR: line during the work, or an abort
    bool noMemory = false;     // the run ended for lack of memory
    bool refused = false;      // the command line, the environment value or a list, before any work
};

// How a name's text is read. Mask: as the user types it, `*` and `?` are wildcards and a name
// without them may mean the one entry that differs from it only in letter case. Literal (a
// name of a --files0-from list): every byte is a character of the name, and each component
// means only the entry spelled exactly so.
enum class NameForm : short { Mask, Literal };

// The name now being worked on; filled anew for every name.
struct Target {
    NameForm form = NameForm::Mask;      // of the whole name: how its directories are found
    NameForm maskForm = NameForm::Mask;  // of `mask`: "*" inside a directory a name named is a mask
    // A name of a --files0-from list names one entry and nothing below it: no subdirectory is
    // walked, and a directory it names is that directory alone, none of its files.
    bool entryOnly = false;

    char drive[3] = {};      // letter as typed, or the current drive in capitals, and ':'
    char dirPart[259] = {};  // from the root, begins and (once resolved) ends with '\'
    char baseName[kPartBuffer] = {};
    char extension[kPartBuffer] = {};
    char mask[kPartBuffer] = {};
    char searchDir[261] = {};           // drive + dirPart
    char cwdPath[261] = {};             // drive, '\', current directory and '\' (or drive and '\')
    char fsName[21] = {};               // file-system driver of the drive, such as "EXT4"
    LONG displayOffset = 2;             // leading characters of a full path left out when shown
    char displayDrive[3] = {};          // the drive as typed, or empty
    char nameBuffer[kPathBuffer] = {};  // the name from the name source, then scratch
    char tempPrefix[7] = {};            // time-based prefix of temporary names
};

// Storage kept for the whole run and released with the option lists: the content search's read
// window, made when the first file is searched, since a walk searches file after file, most of
// them small.
struct RunStorage {
    MemoryBlock searchWindow;
};

struct ListFile;  // an open input list, known only to the name source

// What a name argument (before the first option) is. Long options are Linux's, never names:
// --dry-run and the bare "--" that ends them are LongOption; --files0-from=FILE is NulList.
enum class ArgumentRole : short { Name, AtList, NulList, LongOption };

struct RunControl {
    short firstOptionIndex = 0;  // first argument that begins with '/', or the argument count
    short nextArgIndex = 1;      // the next argument the name source looks at
    ListFile* inputList = nullptr;
    LONGLONG startSeconds = 0;        // the clock when the run started: /T: points count back from it
    std::vector<ArgumentRole> roles;  // by argument index, set by the option parser
};

// The role of argument i: as the option parser set it, else (no roles set) from its text.
ArgumentRole argumentRole(char** argv, int i);
// The file a --files0-from=FILE argument names: the text after the "=".
const char* nulListFile(const char* argument);

extern Settings settings;
extern RunCounters counters;
extern Target target;
extern RunControl runControl;
extern RunStorage runStorage;
extern RunOutcome runOutcome;

// What ends the run with which status: noteFailure for every ERROR: line printed during the work
// and for an abort, noteNoMemory when memory ran out, noteRefusal when the run ends before any
// work because what it was given was refused.
void noteFailure();
void noteNoMemory();
// Standard output could not be written (said at the end): a failure unless the run was refused.
void noteOutputFailure();
// The scratch name of this thread's walk: target.nameBuffer on the main thread, a buffer of
// its own (kPathBuffer bytes) on every other.
char* nameScratch();
// Counted by every thread of a walk.
void countFile();
void countDirectory();
void noteRefusal();
ExitStatus exitStatus();

// Gives every record its start value (the argument count becomes firstOptionIndex, the clock
// is read for startSeconds); the blocks of the option lists go with their old values.
void setStartValues(int argc);

// Releases the storage of every option list that has some, and the run's other storage.
void releaseOptionLists();

}  // namespace nuko
