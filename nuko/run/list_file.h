// An @ input list, read line by line through the platform's file calls, in text mode: a line
// ends with a line feed, and a carriage return right before it belongs to the line end.
#pragma once

#include "nuko/core/state.h"

namespace nuko {

// At most this many characters of a line are kept: one more than a name can have. A longer
// line is refused while it is read, its path error line written as its bytes come in, so that
// it is named whole and a huge line without line end costs no more memory than this.
inline constexpr int kListLineKeep = kPathMax + 1;

struct ListLine {
    char text[kListLineKeep + 1];  // leading blanks and tabs already left out; zero-terminated
    int length;
    // More than kListLineKeep characters, not counting trailing blanks and tabs, and not a
    // comment: already refused, its path error line printed.
    bool refused;
};

// HoldsNul: the line read holds a NUL byte. An @ list is text: a NUL in it means a list of
// names that only --files0-from reads, and the list ends there.
enum class LineRead : short { Line, End, ReadError, HoldsNul };

// How the names of a list are separated. Lines: an @ list, one mask a line. NulSeparated: a
// --files0-from list, each name literal, every byte but NUL part of it.
enum class ListKind : short { Lines, NulSeparated };

// Opens a list read-only, letting others read and write it: a file, a FIFO, or a pipe the shell
// hands over ("-" and \dev\stdin for standard input, \dev\fd\N for a process substitution).
// An @ list is named by an OS/2 path, a --files0-from list by a Linux path. Nullptr when it
// cannot be opened: missing, a directory, a device, a FIFO that no writer opens, or no memory
// for the reader.
ListFile* openListFile(const char* name, ListKind kind);
ListKind kindOf(const ListFile& list);

// For a list that is a regular file (or any list that can be read again from where it stands):
// whether a NUL byte stands anywhere ahead, read through and rewound, so that a list of NUL
// separated names is refused before any of its names is used. False for a pipe, whose NUL is
// found when its line is read.
bool holdsNulAhead(ListFile& list);

// The next line of an @ list: HoldsNul as soon as a NUL byte comes.
LineRead readListLine(ListFile& list, ListLine& line);

// The next name of a --files0-from list, as it stands between two NUL bytes (or the end):
// nothing trimmed, nothing skipped but the empty name; over-long ones refused as lines are.
LineRead readNulName(ListFile& list, ListLine& line);

void closeListFile(ListFile* list);

}  // namespace nuko
