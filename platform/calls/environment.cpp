// LxPutEnv: the C runtime's putenv of OS/2, on a copy of the text, so the caller may reuse its
// buffer at once. And the variables a walk reads for every entry, kept while it walks.
#include "platform/calls/internal.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <string_view>

namespace lx {
namespace {

constexpr std::array<const char*, 3> kNames = {"OS2_DRIVES", "DELDIR", "TZ"};

// Counts the process's own changes of its environment, so that a walk's thread sees without a
// lock that what it keeps may be out of date.
std::atomic<unsigned> environmentChanges{0};

// What a walk's thread keeps: plain values only, so that reaching them costs no more than a
// load (the texts themselves are copied aside, and looked at only when a variable is read).
struct WalkEnvironment {
    bool walking = false;
    unsigned changes = 0;                             // environmentChanges when the values below were read
    unsigned read = 0;                                // one bit per variable read since
    std::array<const char*, kNames.size()> values{};  // into `texts`; nullptr: not set
};

thread_local WalkEnvironment environment;
thread_local std::array<std::string, kNames.size()> texts;

}  // namespace

const char* walkEnvironment(WalkVariable variable) {
    const std::size_t index = std::size_t(variable);
    if (!environment.walking) return std::getenv(kNames[index]);
    const unsigned changes = environmentChanges.load(std::memory_order_acquire);
    if (changes != environment.changes) {
        environment.read = 0;
        environment.changes = changes;
    }
    const unsigned bit = 1u << index;
    if ((environment.read & bit) == 0) {
        const char* value = std::getenv(kNames[index]);
        texts[index].assign(value != nullptr ? value : "");
        environment.values[index] = value != nullptr ? texts[index].c_str() : nullptr;
        environment.read |= bit;
    }
    return environment.values[index];
}

void keepWalkEnvironment(bool walking) {
    environment.walking = walking;
    environment.read = 0;
}

}  // namespace lx

APIRET LxPutEnv(PCSZ pszAssignment) {
    if (pszAssignment == nullptr) return ERROR_INVALID_PARAMETER;
    const std::string_view text(pszAssignment);
    const std::size_t equals = text.find('=');
    if (equals == 0 || equals == std::string_view::npos) return ERROR_INVALID_PARAMETER;
    const std::string name(text.substr(0, equals));
    const std::string value(text.substr(equals + 1));
    const int rc = setenv(name.c_str(), value.c_str(), 1);
    lx::environmentChanges.fetch_add(1, std::memory_order_release);
    if (rc != 0) return errno == ENOMEM ? ERROR_NOT_ENOUGH_MEMORY : ERROR_INVALID_PARAMETER;
    return NO_ERROR;
}
