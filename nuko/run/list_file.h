// An @ input list, read line by line through the platform's file calls, in text mode: a line
// ends with a line feed, and a carriage return right before it belongs to the line end.
#pragma once

#include "nuko/run/state.h"

namespace nuko {

// At most this many characters of a line are kept. A longer line is far over the path limit
// anyway; it is refused showing these characters, and what follows them is read and dropped,
// so a huge line without line end costs no more memory than this.
inline constexpr int kListLineKeep = 1024;

struct ListLine {
    char text[kListLineKeep + 1];  // leading blanks and tabs already left out; zero-terminated
    int length;
    bool cut;  // more than kListLineKeep characters, not counting trailing blanks and tabs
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
