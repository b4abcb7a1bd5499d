// Placeholders until the overwrite and rename-move land; removed as each is written.
#include "nuko/wipe/wipe.h"
namespace nuko {
short validatePattern(const char*) { return -1; }
short firstPatternByte(BYTE& value) { value = 0; return 0; }
short nextPatternByte(BYTE&) { return -1; }
Result overwriteFile(const char*) { return Failed; }
void makeTempPrefix() {}
std::string makeTempName(const char*) { return {}; }
Result renameMoveOverwrite(const char*, const char*& deleteName) { deleteName = target.nameBuffer; return Failed; }
}  // namespace nuko
