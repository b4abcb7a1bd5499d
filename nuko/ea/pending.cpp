// Placeholders until EA mode lands; removed as each is written.
#include "nuko/ea/ea.h"
namespace nuko {
ParseCode addEaName(const char*) { return InvalidValue; }
void selectAllEas() {}
bool eaNameListed(const char*) { return false; }
int removeEas(const char*) { return -1; }
}  // namespace nuko
