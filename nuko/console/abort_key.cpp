// The abort key: long work polls it, and a key pressed meanwhile brings up the abort question.
#include "nuko/console/console.h"

#include "nuko/core/texts.h"

#include <cstdio>

namespace nuko {

bool checkAbortKey() {
    if (readKey(false) == kNoKey) return false;
    // Everything typed ahead goes, the key that set this off and second codes included, so
    // that several quick keys make one question and none of them answers it.
    while (readKey(false) != kNoKey) {}
    eraseStatusLine();
    std::fputs(kAbortQuestion, stdout);
    return askYesNo(true);  // Ctrl+C, pressed again, means stop
}

}  // namespace nuko
