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
    constexpr int kCtrlC = 3;
    int key = readKey(false);
    if (key == kNoKey) return false;
    // Everything typed ahead goes, the key that set this off and second codes included, so
    // that several quick keys make one question and none of them answers it. A Ctrl+C among
    // them makes a Yes the end of an interrupted command.
    bool ctrlC = false;
    for (; key != kNoKey; key = readKey(false)) {
        if (key == 0) {
            readKey(false);  // the second code of an extended key
        } else if (key == kCtrlC) {
            ctrlC = true;
        }
    }
    parallel::pauseAll();
    eraseStatusLine();
    std::fputs(kAbortQuestion, stdout);
    const bool abort = askYesNo(true);  // Ctrl+C, pressed again, means stop
    if (abort && ctrlC) noteCtrlC();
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
