// Placeholder until the option parser lands.
#include "nuko/run/options.h"
namespace nuko {
Result parseOptions(int, char**) { return Abort; }
}  // namespace nuko
