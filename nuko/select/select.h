// The selection tests that narrow which files are deleted: last-write date (/T:), size (/B:),
// content (/A:) and exclusion patterns (/U:). Each adds entries to its Settings list while the
// options are parsed, and tests one file during the walk.
#pragma once

#include "nuko/core/open_file.h"
#include "nuko/core/state.h"

namespace nuko {

// The CompareOp rule: takes a leading "LT", "LE", "GT", "GE", "EQ" or "NE" (any case) off the
// text and returns its upper-case keyword; "LT" and nothing taken when none matches.
const char* takeCompareOp(const char*& text);

// What the value parsers of the options return. ListFull: 16 are stored already, and a condition
// that cannot be kept must not be dropped.
enum class DateParse : short { Stored = 0, NoMemory = -1, InvalidValue = -2, YearOutOfRange = -3, ListFull = -6 };
enum class SizeParse : short { Stored = 0, NoMemory = -1, InvalidValue = -2, ListFull = -6 };
// InvalidValue: the empty text; TextTooLong: more than 255 characters.
enum class SearchParse : short { Stored = 0, NoMemory = -1, InvalidValue = -2, ListFull = -6, TextTooLong = -7 };
// InvalidValue: no base name; PatternTooLong: a part over 255 characters, or more than 254 in all.
enum class ExcludeParse : short {
    Stored = 0,
    NoMemory = -1,
    InvalidValue = -2,
    TooManyPatterns = -3,
    PatternHasPath = -4,
    PatternTooLong = -5,
};

// Dates (/T:).
DateParse addDateCondition(const char* text);
enum class DateText : short { Valid = 0, Invalid = -1, YearOutOfRange = -2 };
DateText parseDateText(const char* text, FDATE& date, FTIME& time);
// -1 file earlier, 0 equal to the minute, 1 later.
int compareStamp(FDATE fileDate, FTIME fileTime, FDATE date, FTIME time);
bool matchDates(FDATE lastWriteDate, FTIME lastWriteTime);

// Sizes (/B:).
SizeParse addSizeCondition(const char* text);
bool matchSizes(ULONGLONG size);

// Content (/A:).
SearchParse addSearchString(const char* text);
// Ok with found set, Abort (user confirmed the abort), Failed (the file cannot be searched).
FileWork containsAllStrings(const char* path, short& found);
// Its steps, for a file searched ahead of its turn: the open for reading (deny-write), NO_ERROR
// or the open's code; every string in the file opened at its start, Ok with found set, Abort or
// Failed (nothing said); the close, Ok or Failed (said, found cleared). unsearchable says what
// the failure of a search means (nothing for a file that has vanished or that another process
// writes) and gives Failed.
APIRET openForSearch(const char* path, OpenFile& file);
FileWork searchAllStrings(HFILE file, short& found);
FileWork closeSearched(const char* path, OpenFile& file, short& found);
FileWork unsearchable(const char* path, APIRET openCode = NO_ERROR);
// One pass over an open file for one string. Failed: no memory, or a read failed.
enum class Scan : short { Found = 0, NotFound = -1, Abort = -2, Failed = -3 };
Scan searchFile(HFILE file, const char* string, int length);
// The read window that searchFile keeps for the run, released with the option lists.
void releaseSearchWindow();

// Exclusion (/U:).
ExcludeParse addExcludePattern(const char* text);
// The name tested is the part of the path after its last backslash, or, for an entry a walk
// listed, the name as listed (from `nameAt` on), whose own backslashes are bytes of the name.
bool isExcluded(const char* path);
bool isExcludedName(const char* name);

}  // namespace nuko
