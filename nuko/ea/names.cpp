// The names that /EA:NAME selects, and the /EA step that selects every EA instead.
#include "nuko/ea/ea.h"

#include "nuko/core/ascii.h"

namespace nuko {

EaNameParse addEaName(const char* text) {
    if (text[0] == '\0') return EaNameParse::InvalidValue;
    OptionList<TextSlot256>& names = settings.eaNames;
    // Once every EA is selected a name adds nothing, and a full list drops further names.
    if (names.count == -1 || names.count >= kListCapacity) return EaNameParse::Stored;
    if (!names.ensureBlock()) return EaNameParse::NoMemory;
    copyCut(names.entries[names.count].text, text, kPartMax);
    ++names.count;
    return EaNameParse::Stored;
}

void selectAllEas() {
    OptionList<TextSlot256>& names = settings.eaNames;
    names.release();
    names.count = -1;
}

bool eaNameListed(const char* name) {
    const OptionList<TextSlot256>& names = settings.eaNames;
    for (short i = 0; i < names.count; ++i)
        // EA names on OS/2 are matched without regard to ASCII letter case.
        if (equalIgnoringCase(names.entries[i].text, name)) return true;
    return false;
}

}  // namespace nuko
