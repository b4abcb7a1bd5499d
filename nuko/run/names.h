// The source of names: command-line names in order, with the lines of each @ list in place of
// that argument.
#pragma once

#include "nuko/run/state.h"

namespace nuko {

// Puts the next name into nameBuffer (260 bytes). Ok, or Abort when there are no more names.
Result nextName(char** argv, char* nameBuffer);

// While an @ argument reads standard input, the keys come from the terminal instead. Called
// before the first key is read.
void keepKeysApartFromLists(char** argv);

// Closes the input list still open after an aborted run; nothing when none is open.
void closeInputList();

void trimTrailingChar(char* text, char c);
void trimTrailingBlanks(char* text);
void trimLeadingBlanks(char* text);

}  // namespace nuko
