// The block behind an option list: one allocation of kListCapacity entries, made when the
// first entry is stored and released with the other lists at the end of the run.
#pragma once

#include "nuko/run/state.h"

namespace nuko {

// True when the list has its block, getting it now if this is the first entry.
template <typename Entry>
bool ensureListBlock(OptionList<Entry>& list) {
    if (list.entries != nullptr) return true;
    PVOID block = nullptr;
    if (DosAllocMem(&block, ULONG(sizeof(Entry) * kListCapacity),
                    PAG_COMMIT | PAG_READ | PAG_WRITE) != NO_ERROR)
        return false;
    list.entries = static_cast<Entry*>(block);
    return true;
}

// Copies at most `limit` characters of text into a slot of limit + 1 bytes, always terminated.
inline void copyCut(char* slot, const char* text, int limit) {
    int i = 0;
    for (; i < limit && text[i] != '\0'; ++i) slot[i] = text[i];
    slot[i] = '\0';
}

}  // namespace nuko
