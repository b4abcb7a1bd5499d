// The names that /EA:NAME selects, and the /EA step that selects every EA instead.
#include "nuko/ea/ea.h"

namespace nuko {
namespace {

constexpr ULONG kNameTableBytes = kListCapacity * sizeof(TextSlot256);

char asciiLower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

// EA names on OS/2 are matched without regard to ASCII letter case; other bytes must be equal.
bool equalIgnoringCase(const char* left, const char* right) {
    for (; *left != '\0' && *right != '\0'; ++left, ++right)
        if (asciiLower(*left) != asciiLower(*right)) return false;
    return *left == *right;
}

bool allocateNameTable(OptionList<TextSlot256>& names) {
    PVOID block = nullptr;
    if (DosAllocMem(&block, kNameTableBytes, PAG_COMMIT | PAG_READ | PAG_WRITE) != NO_ERROR)
        return false;
    names.entries = static_cast<TextSlot256*>(block);
    return true;
}

void storeCut(TextSlot256& slot, const char* text) {
    int length = 0;
    for (; length < kPartMax && text[length] != '\0'; ++length) slot.text[length] = text[length];
    slot.text[length] = '\0';
}

}  // namespace

ParseCode addEaName(const char* text) {
    if (text[0] == '\0') return InvalidValue;
    OptionList<TextSlot256>& names = settings.eaNames;
    // Once every EA is selected a name adds nothing, and a full list drops further names.
    if (names.count == -1 || names.count >= kListCapacity) return Stored;
    if (names.entries == nullptr && !allocateNameTable(names)) return NoMemory;
    storeCut(names.entries[names.count], text);
    ++names.count;
    return Stored;
}

void selectAllEas() {
    OptionList<TextSlot256>& names = settings.eaNames;
    if (names.entries != nullptr) DosFreeMem(names.entries);
    names.entries = nullptr;
    names.count = -1;
}

bool eaNameListed(const char* name) {
    const OptionList<TextSlot256>& names = settings.eaNames;
    for (short i = 0; i < names.count; ++i)
        if (equalIgnoringCase(names.entries[i].text, name)) return true;
    return false;
}

}  // namespace nuko
