// The source of names: command-line names in order, with the lines of each @ list in place of
// that argument.
#pragma once

#include "nuko/core/state.h"

namespace nuko {

enum class NameSource : short { Name = 0, End = -1 };

// Puts the next name into nameBuffer (260 bytes) and says how it is to be read: a typed name
// or an @ list line is a Mask, a --files0-from name Literal. Name, or End when there are no
// more names.
NameSource nextName(char** argv, char* nameBuffer, NameForm& form);

// The form of a name, from the command line or a list, before it is used. A UNC path and a
// drive alone are Refused, their message printed; TooLong, a part of more than 255 characters,
// is left to the caller to name.
enum class NameCheck : short { Usable, Refused, TooLong };
NameCheck checkNameForm(const char* name);

// While an @ argument reads standard input, the keys come from the terminal instead. Called
// before the first key is read.
void keepKeysApartFromLists(char** argv);

// Closes the input list still open after an aborted run; nothing when none is open.
void closeInputList();

void trimTrailingChar(char* text, char c);
void trimTrailingBlanks(char* text);
void trimLeadingBlanks(char* text);

}  // namespace nuko
