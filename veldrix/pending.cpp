// Placeholder until the program lands.
#include "veldrix/veldrix.h"
namespace veldrix {
int run(int, char**) { return 0; }
}  // namespace veldrix
