// The selection tests that narrow which files are deleted: last-write date (/T:), size (/B:),
// content (/A:) and exclusion patterns (/U:). Each adds entries to its Settings list while the
// options are parsed, and tests one file during the walk.
#pragma once

#include "nuko/run/state.h"

namespace nuko {

// The CompareOp rule: takes a leading "LT", "LE", "GT", "GE", "EQ" or "NE" (any case) off the
// text and returns its upper-case keyword; "LT" and nothing taken when none matches.
const char* takeCompareOp(const char*& text);

// Dates (/T:).
// Stored, NoMemory, InvalidValue, YearOutOfRange, ListFull
ParseCode addDateCondition(const char* text);
// 0 valid, -1 invalid, -2 year out of range.
short parseDateText(const char* text, FDATE& date, FTIME& time);
// -1 file earlier, 0 equal to the minute, 1 later.
int compareStamp(FDATE fileDate, FTIME fileTime, FDATE date, FTIME time);
bool matchDates(FDATE lastWriteDate, FTIME lastWriteTime);

// Sizes (/B:).
ParseCode addSizeCondition(const char* text);  // Stored, NoMemory, InvalidValue, ListFull
bool matchSizes(ULONGLONG size);               // a size above 4294967295 exceeds every bound

// Content (/A:).
// Stored, NoMemory, InvalidValue (empty), TextTooLong (over 255 characters), ListFull
ParseCode addSearchString(const char* text);
// Ok with found set, Abort (user confirmed the abort), Failed (the file cannot be searched).
Result containsAllStrings(const char* path, short& found);
// 0 found, -1 not found, -2 abort, -3 no memory or a read failed.
short searchFile(HFILE file, const char* string, int length);
// The read window that searchFile keeps for the run, released with the option lists.
void releaseSearchWindow();

// Exclusion (/U:).
// Stored, NoMemory, InvalidValue (no base name), TooManyPatterns, PatternHasPath, PatternTooLong
// (a part over 255 characters, or more than 254 in all)
ParseCode addExcludePattern(const char* text);
bool isExcluded(const char* path);

}  // namespace nuko
