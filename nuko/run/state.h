// The records of one NUKO run. Each exists once for the process and lives from start to exit:
// what the options asked for (Settings), what the run has done (RunCounters), the name now being
// worked on (Target), and the values that drive the name source (RunControl).
#pragma once

#include "platform/os2.h"

#include <string_view>

namespace nuko {

// Fixed limits, visible to the user, defined once.
inline constexpr int kPathMax = 259;      // characters of a full path
inline constexpr int kPathBuffer = 260;   // a full path and its terminating zero
inline constexpr int kPartMax = 255;      // characters of a directory, base name, extension, mask
inline constexpr int kPartBuffer = 256;
inline constexpr int kListCapacity = 16;  // entries of every option list
inline constexpr int kPatternMax = 254;   // characters of an overwrite or exclusion pattern

// Results of the run's own functions. For resolveTarget Abort means a refused name, for
// nextName the end of the names.
enum Result : short {
    Ok = 0,
    Abort = -1,
    Failed = -2,    // this item failed or was skipped; the caller goes on
    StopWalk = -3,  // from the directory processor: this name's walk must stop
};

// Results of the option value parsers (addDateCondition, addSizeCondition, ...).
enum ParseCode : short {
    Stored = 0,  // stored (an EA name is dropped without a message when its list is full)
    NoMemory = -1,
    InvalidValue = -2,
    YearOutOfRange = -3,   // addDateCondition
    TooManyPatterns = -3,  // addExcludePattern
    PatternHasPath = -4,   // addExcludePattern
    PatternTooLong = -5,   // addExcludePattern
    ListFull = -6,         // addDateCondition, addSizeCondition, addSearchString: 16 are stored
    TextTooLong = -7,      // addSearchString: more than 255 characters
};

enum class DeleteCall : short { Delete, ForceDelete };

struct DateCondition {
    FDATE date;
    FTIME time;  // its two-second field is always 0
    char op[3];  // "LT", "LE", "GT", "GE", "EQ" or "NE"
};

struct SizeCondition {
    ULONG size;
    char op[4];
};

struct TextSlot256 {
    char text[256];  // up to 255 characters and a terminating zero
};

struct TextSlot255 {
    char text[255];  // up to 254 characters and a terminating zero
};

// One block of kListCapacity entries, allocated with DosAllocMem when the first entry is added
// and released at the end of the run.
template <typename Entry>
struct OptionList {
    Entry* entries = nullptr;
    short count = 0;
};

// True when the list has its block, getting it now if this is the first entry.
template <typename Entry>
bool ensureListBlock(OptionList<Entry>& list) {
    if (list.entries != nullptr) return true;
    PVOID block = nullptr;
    if (DosAllocMem(&block, ULONG(sizeof(Entry) * kListCapacity), PAG_COMMIT | PAG_READ | PAG_WRITE) !=
        NO_ERROR)
        return false;
    list.entries = static_cast<Entry*>(block);
    return true;
}

// Copies at most `limit` characters of text into a slot of limit + 1 bytes, always terminated;
// a longer text is cut without a word.
inline void copyCut(char* slot, const char* text, int limit) {
    int i = 0;
    for (; i < limit && text[i] != '\0'; ++i) slot[i] = text[i];
    slot[i] = '\0';
}

inline constexpr const char* kFilePromptDelete = "Delete file %s%s ([Y]es [N]o A[l]l [A]bort) -> ";
inline constexpr const char* kFilePromptEa =
    "Delete extended attribute(s) of file %s%s ([Y]es [N]o A[l]l [A]bort) -> ";
inline constexpr const char* kSummaryDelete = "%ld files and %ld directories deleted\n";
inline constexpr const char* kSummaryEa =
    "Extended attributes of %ld files deleted, %ld directories deleted\n";

struct Settings {
    short noStartPrompt = 0;        // /N
    short recurse = 0;              // /S
    short removeEmptyDirs = 0;      // /D
    short deleteReadOnly = 0;       // /R
    short pauseEachFile = 0;        // /P; the answer All turns it off
    short overwrite = 0;            // per target, from overwriteRequested
    short overwriteRequested = 0;   // /O, /O:
    short renameMove = 0;           // per target, from renameMoveRequested
    short renameMoveRequested = 0;  // /O+, /O+:, /O-, /O-:
    short pauseEachDir = 0;         // /Q; the answer All turns it off
    short ignoreEnvOptions = 0;     // /I
    short quiet = 0;                // /L
    short readOnlyDirsToo = 0;      // /Y
    short skipReadOnlyDirs = 0;     // /X
    short truncateFirst = 0;        // /0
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

// The name now being worked on; filled anew for every name.
struct Target {
    char drive[3] = {};           // letter as typed, or the current drive in capitals, and ':'
    char dirPart[259] = {};       // from the root, begins and (once resolved) ends with '\'
    char baseName[kPartBuffer] = {};
    char extension[kPartBuffer] = {};
    char mask[kPartBuffer] = {};
    char searchDir[261] = {};     // drive + dirPart
    char cwdPath[261] = {};       // drive, '\', current directory and '\' (or drive and '\')
    char fsName[21] = {};         // file-system driver of the drive, such as "EXT4"
    LONG displayOffset = 2;       // leading characters of a full path left out when shown
    char displayDrive[3] = {};    // the drive as typed, or empty
    char tmpSetting[264] = {};    // "TMP=" and a directory
    char nameBuffer[kPathBuffer] = {};  // the name from the name source, then scratch
    char tempPrefix[7] = {};      // time-based prefix of temporary names
};

struct ListFile;  // an open input list (nuko/run/list_file.h)

struct RunControl {
    short firstOptionIndex = 0;  // first argument that begins with '/', or the argument count
    short nextArgIndex = 1;      // the next argument the name source looks at
    ListFile* inputList = nullptr;
};

extern Settings settings;
extern RunCounters counters;
extern Target target;
extern RunControl runControl;

// Gives every record its start value (the argument count becomes firstOptionIndex). Releases
// nothing: call releaseOptionLists first when lists may hold storage.
void setStartValues(int argc);

// Releases the storage of every option list that has some.
void releaseOptionLists();

// 1 when every character is an ASCII digit; the empty text gives 1.
bool isAllDigits(const char* text);

// Prints a file's path the way the user wrote its name: displayDrive, then the full path from
// displayOffset on, through the format's "%s%s" pair. Every per-file and per-directory message
// goes through here.
void printWithPath(const char* format, const char* fullPath);

// Prints a format whose one "%s" is a name: the name is written, never formatted, and shown
// on a terminal without the bytes that would steer it (LxWriteName).
void printWithName(std::string_view format, std::string_view name);

// A name typed without wildcards that names no entry spelled so and several entries that
// differ from it only in letter case: nothing is done for it.
inline constexpr const char* kAmbiguousName =
    "ERROR: %s%s is ambiguous: several names differ from it only in letter case\n";

}  // namespace nuko
