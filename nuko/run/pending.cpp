// Placeholders until the run sequence lands; removed as each is written.
#include "nuko/run/names.h"
#include "nuko/run/run.h"
namespace nuko {
int runNuko(int, char**) { return 0; }
USHORT splitPath(const char*, char*, char*, char*, char*) { return kPartTooLong; }
Result resolveTarget(const char*) { return Abort; }
Result nextName(char**, char*) { return Abort; }
void closeInputList() {}
void trimTrailingChar(char*, char) {}
void trimTrailingBlanks(char*) {}
void trimLeadingBlanks(char*) {}
}  // namespace nuko
