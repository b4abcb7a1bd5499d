// The abort key: long work polls it, and a key pressed meanwhile brings up the abort question;
// a stop asked for by a signal, where no key can be pressed, stops at once.
#include "nuko/console/console.h"

#include "nuko/core/texts.h"
#include "platform/os2.h"

#include <cstdio>

namespace nuko {

bool checkAbortKey() {
    // Asked for by a signal where no key can be pressed: no question, nobody could answer it.
    if (LxStopRequested()) {
        eraseStatusLine();
        return true;
    }
    if (readKey(false) == kNoKey) return false;
    // Everything typed ahead goes, the key that set this off and second codes included, so
    // that several quick keys make one question and none of them answers it.
    while (readKey(false) != kNoKey) {}
    eraseStatusLine();
    std::fputs(kAbortQuestion, stdout);
    return askYesNo(true);  // Ctrl+C, pressed again, means stop
}

}  // namespace nuko
