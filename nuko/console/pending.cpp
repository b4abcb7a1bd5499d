// Placeholders until the dialogue lands; removed as each is written.
#include "nuko/console/console.h"
namespace nuko {
int readKey(bool) { return kNoKey; }
bool askYesNo() { return false; }
PromptAnswer askFourWay() { return PromptAnswer::Abort; }
PromptAnswer askDeleteFile(const char*) { return PromptAnswer::Abort; }
PromptAnswer askRemoveDir(const char*) { return PromptAnswer::Abort; }
bool checkAbortKey() { return true; }
bool confirmStart(char**) { return false; }
void waitForKey() {}
void printPathError(std::string_view, std::initializer_list<std::string_view>) {}
}  // namespace nuko
