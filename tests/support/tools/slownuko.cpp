// NUKO with every write slowed down by the layer's test hook, so that a test can watch a long
// overwrite on a small file. The delay per write, in milliseconds, is NUKO_TEST_WRITE_DELAY_MS;
// that before each block a content search reads, NUKO_TEST_SEARCH_DELAY_MS.
#include "nuko/run/run.h"
#include "platform/testhooks.h"

#include <cstdlib>

int main(int argc, char** argv) {
    const char* delay = std::getenv("NUKO_TEST_WRITE_DELAY_MS");
    LxTestSlowWrites(delay != nullptr ? ULONG(std::strtoul(delay, nullptr, 10)) : 0);
    const char* search = std::getenv("NUKO_TEST_SEARCH_DELAY_MS");
    LxTestSlowSearches(search != nullptr ? ULONG(std::strtoul(search, nullptr, 10)) : 0);
    return nuko::runNuko(argc, argv);
}
