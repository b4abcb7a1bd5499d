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

enum class LineRead : short { Line, End, ReadError };

// Opens a list read-only, letting others read and write it: a file, a FIFO, or a pipe the shell
// hands over ("-" and \dev\stdin for standard input, \dev\fd\N for a process substitution).
// Nullptr when it cannot be opened: missing, a directory, a device, a FIFO that no writer
// opens, or no memory for the reader.
ListFile* openListFile(const char* name);

// The next line. Like a C text stream, a line stops at a zero byte: what follows it up to
// the line end is dropped.
LineRead readListLine(ListFile& list, ListLine& line);

void closeListFile(ListFile* list);

}  // namespace nuko
