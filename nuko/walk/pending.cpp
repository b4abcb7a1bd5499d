// Placeholders until the directory processor lands; removed as each is written.
#include "nuko/walk/walk.h"
namespace nuko {
Result processDirectory(const char*) { return Failed; }
bool dirIsEmpty(const char*, EmptinessArea&) { return false; }
bool collapseDotDirs(char*) { return false; }
}  // namespace nuko
