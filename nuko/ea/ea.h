// Extended-attribute mode (/EA, /EA:NAME): the EAs of each selected file are removed and the
// file stays.
#pragma once

#include "nuko/core/state.h"

namespace nuko {

// Stored also when ignored: all EAs already selected, or 16 names.
enum class EaNameParse : short { Stored = 0, NoMemory = -1, InvalidValue = -2 };
EaNameParse addEaName(const char* text);

// The /EA step: all EAs selected, names given so far released.
void selectAllEas();

// True when the name equals a stored name, ASCII letter case ignored.
bool eaNameListed(const char* name);

// The number of EAs removed (>= 1), 0 when the file has no selected EA (it is not opened), -1 on
// any failure. The file's data and attributes stay as they are, a read-only file read-only.
int removeEas(const char* path);

// What removeEas would remove, for a dry run: the number of selected EAs the file has, -1 when
// they cannot be listed. Nothing is opened.
int countSelectedEas(const char* path);

}  // namespace nuko
