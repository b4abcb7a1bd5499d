// NUKO with every write slowed down by the layer's test hook, so that a test can watch a long
// overwrite on a small file. The delay per write, in milliseconds, is NUKO_TEST_WRITE_DELAY_MS;
// that before each block a content search reads, NUKO_TEST_SEARCH_DELAY_MS; that after each
// entry a search lists and each status it reads, NUKO_TEST_LISTING_DELAY_MS (a long walk of a
// small tree).
#include "nuko/run/run.h"
#include "platform/testhooks.h"

#include <chrono>
#include <cstdlib>
#include <thread>

namespace {

void waitAfterListing(const char*, const char*, void* context) {
    std::this_thread::sleep_for(std::chrono::milliseconds(*static_cast<const unsigned long*>(context)));
}

}  // namespace

int main(int argc, char** argv) {
    const char* delay = std::getenv("NUKO_TEST_WRITE_DELAY_MS");
    LxTestSlowWrites(delay != nullptr ? ULONG(std::strtoul(delay, nullptr, 10)) : 0);
    const char* search = std::getenv("NUKO_TEST_SEARCH_DELAY_MS");
    LxTestSlowSearches(search != nullptr ? ULONG(std::strtoul(search, nullptr, 10)) : 0);
    static unsigned long listingDelay = 0;
    if (const char* listing = std::getenv("NUKO_TEST_LISTING_DELAY_MS"); listing != nullptr) {
        listingDelay = std::strtoul(listing, nullptr, 10);
        LxTestAfterListing(waitAfterListing, &listingDelay);
    }
    return nuko::runNuko(argc, argv);
}
