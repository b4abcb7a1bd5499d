// The prompts: yes/no, the four-way Yes/No/All/Abort, and the per-file and per-directory
// questions built on it. Only the listed letters answer, in either case, and Ctrl+C, which is
// always a way out; every other key and every extended key is ignored without a word.
#include "nuko/console/console.h"

#include "nuko/core/print.h"
#include "nuko/core/state.h"

#include <cstdio>
#include <string_view>

namespace nuko {
namespace {

// Ctrl+C is always a way out: every question takes it, and it is echoed as a terminal shows it.
constexpr int kCtrlC = 3;

// Waits for one of the accepted letters or Ctrl+C and echoes it as typed. kNoKey when input
// has ended before one came; the line is then ended all the same, so that what follows starts
// afresh.
int readAnswer(std::string_view accepted) {
    for (;;) {
        int key = readKey(true);
        if (key == kNoKey) {
            std::fputs("\n", stdout);
            return kNoKey;
        }
        const bool extended = key == 0;
        if (extended) key = readKey(true);
        if (extended || key <= 0) continue;
        if (key == kCtrlC) {
            std::fputs("^C\n", stdout);
            noteCtrlC();
            return key;
        }
        if (accepted.find(char(key)) != std::string_view::npos) {
            std::printf("%c\n", key);
            return key;
        }
    }
}

}  // namespace

bool askYesNo(bool onCtrlC) {
    const int key = readAnswer("YyNn");
    if (key == kCtrlC) return onCtrlC;
    return key == 'Y' || key == 'y';
}

PromptAnswer askFourWay() {
    switch (readAnswer("YyNnLlAa")) {
    case 'Y':
    case 'y': return PromptAnswer::Yes;
    case 'N':
    case 'n': return PromptAnswer::No;
    case 'L':
    case 'l': return PromptAnswer::All;
    default:  // A, a, Ctrl+C, or input has ended: nobody is there to say go on
        return PromptAnswer::Abort;
    }
}

PromptAnswer askDeleteFile(const char* fullName) {
    printWithPath(settings.filePrompt, fullName);
    return askFourWay();
}

PromptAnswer askRemoveDir(const char* fullName) {
    printWithPath(kRemoveDirPrompt, fullName);
    return askFourWay();
}

}  // namespace nuko
