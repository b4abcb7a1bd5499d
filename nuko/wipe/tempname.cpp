// Time-derived temporary names: eight characters and ".tmp", in the directory of the file that
// takes the name. The file is never moved out of the directory that listed it: any other
// directory, reached by a name, could be exchanged for a link to a place others can read.
#include "nuko/wipe/wipe.h"

#include "nuko/core/parallel.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace nuko {

namespace {

constexpr ULONG kFirstCounter = 10000000;
constexpr ULONG kLastCounter = 99999999;
constexpr std::size_t kPrefixMax = 5;

// Lives for the whole process, so names made later in a run never repeat earlier ones; the
// threads of a walk take their numbers from it in turn.
std::atomic<ULONG> counter = kFirstCounter;

// The file's directory as the path names it, ending in a separator or the drive's colon.
std::string_view directoryOf(std::string_view path, std::size_t nameAt) {
    if (nameAt != kNameAfterLastSeparator) return nameAt <= path.size() ? path.substr(0, nameAt) : std::string_view();
    const std::size_t last = path.find_last_of("\\/:");
    return last == std::string_view::npos ? std::string_view() : path.substr(0, last + 1);
}

// The next number, taken.
ULONG advanceCounter() {
    ULONG value = counter.load();
    ULONG next = 0;
    do {
        next = value == kLastCounter ? kFirstCounter : value + 1;
    } while (!counter.compare_exchange_weak(value, next));
    return next;
}

// The directory, then the number's eight digits with the first ones replaced by the prefix.
std::string candidateName(std::string_view directory, std::string_view prefix, ULONG number) {
    char digits[12];
    std::snprintf(digits, sizeof digits, "%08lu", static_cast<unsigned long>(number));
    std::memcpy(digits, prefix.data(), prefix.size());
    std::string name(directory);
    return name.append(digits).append(".tmp");
}

enum class Candidate { Free, Taken, Unusable };

Candidate probe(const std::string& candidate) {
    // The name ends up in a path buffer; one that does not fit is no name at all.
    if (candidate.size() > std::size_t(kPathMax)) return Candidate::Unusable;
    FILESTATUS3 status{};
    const APIRET rc = DosQueryPathInfo(candidate.c_str(), FIL_STANDARD, &status, sizeof status);
    if (rc == NO_ERROR) return Candidate::Taken;
    if (rc == ERROR_FILE_NOT_FOUND) return Candidate::Free;
    return Candidate::Unusable;
}

}  // namespace

const char* makeTempPrefix() {
    // The main thread's is the run's record; every other thread of a walk makes its own.
    thread_local char own[sizeof target.tempPrefix];
    char* prefix = parallel::isWorker() ? own : target.tempPrefix;
    DATETIME now{};
    DosGetDateTime(&now);
    char text[16];
    std::snprintf(text, sizeof text, "%1d%02d%02d", now.hundredths / 10, now.seconds, now.minutes);
    copyCut(prefix, text, int(kPrefixMax));
    return prefix;
}

std::string makeTempName(std::string_view path, const char* prefix, int& namesLeft, std::size_t nameAt) {
    const std::size_t prefixLength = std::strlen(prefix);
    if (prefixLength > kPrefixMax) return {};
    const std::string_view directory = directoryOf(path, nameAt);
    if (directory.empty()) return {};

    const ULONG start = counter.load();
    for (ULONG number = advanceCounter(); number != start && namesLeft > 0; number = advanceCounter()) {
        --namesLeft;
        std::string candidate = candidateName(directory, std::string_view(prefix, prefixLength), number);
        switch (probe(candidate)) {
        case Candidate::Free: return candidate;
        case Candidate::Taken: break;
        case Candidate::Unusable: return {};
        }
    }
    return {};
}

}  // namespace nuko
