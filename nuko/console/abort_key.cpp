// The abort key: long work polls it, and a key pressed meanwhile brings up the abort question;
// a stop asked for by a signal, where no key can be pressed, stops at once. Only the main
// thread reads the keyboard: while it asks, every other thread of the walk waits before its
// next entry (a searcher of files ahead before its next slice), and after Yes none begins
// another.
#include "nuko/console/console.h"

#include "nuko/core/parallel.h"
#include "nuko/core/read_ahead.h"
#include "nuko/core/texts.h"
#include "platform/os2.h"

#include <cstdio>

namespace nuko {

namespace {

// The main thread: true when the run is to end.
bool lookAtKeyboard() {
    // Asked for by a signal where no key can be pressed: no question, nobody could answer it.
    if (LxStopRequested()) {
        parallel::abortAll();
        eraseStatusLine();
        return true;
    }
    if (parallel::on() && parallel::aborted()) return true;
    if (readKey(false) == kNoKey) return false;
    // Everything typed ahead goes, the key that set this off and second codes included, so
    // that several quick keys make one question and none of them answers it.
    while (readKey(false) != kNoKey) {}
    parallel::pauseAll();
    eraseStatusLine();
    std::fputs(kAbortQuestion, stdout);
    const bool abort = askYesNo(true);  // Ctrl+C, pressed again, means stop
    parallel::resume(abort);
    return abort;
}

}  // namespace

bool checkAbortKey() {
    if (readahead::onSearcher()) return readahead::searcherCheckpoint();
    if (parallel::isWorker()) return parallel::workerCheckpoint();
    return lookAtKeyboard();
}

// Called seldom (every few milliseconds while other threads walk), so each call looks at the
// terminal itself: a key pressed while the main thread waits brings the question at once.
void lookAtKeyboardWhileWaiting() {
    LxKeyboardLookNow();
    lookAtKeyboard();
}

}  // namespace nuko
