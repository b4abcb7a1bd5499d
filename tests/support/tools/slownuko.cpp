// NUKO with every write slowed down by the layer's test hook, so that a test can watch a long
// overwrite on a small file. The delay per write, in milliseconds, is NUKO_TEST_WRITE_DELAY_MS.
#include "nuko/run/run.h"
#include "platform/testhooks.h"

#include <cstdlib>

int main(int argc, char** argv) {
    const char* delay = std::getenv("NUKO_TEST_WRITE_DELAY_MS");
    LxTestSlowWrites(delay != nullptr ? ULONG(std::strtoul(delay, nullptr, 10)) : 0);
    return nuko::runNuko(argc, argv);
}
