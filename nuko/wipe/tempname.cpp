// Time-derived temporary names: eight characters and ".tmp", in the directory TMP names.
#include "nuko/wipe/wipe.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace nuko {

namespace {

constexpr ULONG kFirstCounter = 10000000;
constexpr ULONG kLastCounter = 99999999;
constexpr std::size_t kPrefixMax = 5;

// Lives for the whole process, so names made later in a run never repeat earlier ones.
ULONG counter = kFirstCounter;

bool isDirectory(const char* path) {
    FILESTATUS3 status{};
    return DosQueryPathInfo(path, FIL_STANDARD, &status, sizeof status) == NO_ERROR &&
           (status.attrFile & FILE_DIRECTORY) != 0;
}

// "X:\" and the current directory of the current drive.
bool currentDirectory(std::string& directory) {
    ULONG disk = 0;
    ULONG logical = 0;
    if (DosQueryCurrentDisk(&disk, &logical) != NO_ERROR || disk < 1 || disk > 26) return false;
    BYTE path[kPathBuffer] = {};
    ULONG length = sizeof path;
    if (DosQueryCurrentDir(disk, path, &length) != NO_ERROR) return false;
    path[kPathBuffer - 1] = 0;
    directory = {char('A' + disk - 1), ':', '\\'};
    directory += reinterpret_cast<const char*>(path);
    return true;
}

// The absolute form of TMP when it names an existing directory, else of the current directory,
// ending in a separator.
bool tempDirectory(std::string& directory) {
    const char* tmp = std::getenv("TMP");
    if (tmp != nullptr && *tmp != '\0' && isDirectory(tmp)) {
        directory = tmp;
    } else if (!currentDirectory(directory)) {
        return false;
    }
    char full[kPathBuffer] = {};
    if (DosQueryPathInfo(directory.c_str(), FIL_QUERYFULLNAME, full, sizeof full) != NO_ERROR) return false;
    full[kPathBuffer - 1] = '\0';
    directory = full;
    const char last = directory.empty() ? '\0' : directory.back();
    if (last != '\\' && last != '/' && last != ':') directory += '\\';
    return true;
}

void advanceCounter() { counter = counter == kLastCounter ? kFirstCounter : counter + 1; }

// The directory, then the counter's eight digits with the first ones replaced by the prefix.
std::string candidateName(const std::string& directory, std::string_view prefix) {
    char digits[12];
    std::snprintf(digits, sizeof digits, "%08lu", static_cast<unsigned long>(counter));
    std::memcpy(digits, prefix.data(), prefix.size());
    return directory + digits + ".tmp";
}

enum class Candidate { Free, Taken, Unusable };

Candidate probe(const std::string& candidate) {
    // The name ends up in a path buffer; one that does not fit is no name at all.
    if (candidate.size() > std::size_t(kPathMax)) return Candidate::Unusable;
    FILESTATUS3 status{};
    const APIRET rc = DosQueryPathInfo(candidate.c_str(), FIL_STANDARD, &status, sizeof status);
    if (rc == NO_ERROR) return Candidate::Taken;
    if (rc == ERROR_FILE_NOT_FOUND || rc == ERROR_PATH_NOT_FOUND) return Candidate::Free;
    return Candidate::Unusable;
}

}  // namespace

void makeTempPrefix() {
    DATETIME now{};
    DosGetDateTime(&now);
    char text[16];
    std::snprintf(text, sizeof text, "%1d%02d%02d", now.hundredths / 10, now.seconds, now.minutes);
    std::strncpy(target.tempPrefix, text, kPrefixMax);
    target.tempPrefix[kPrefixMax] = '\0';
}

std::string makeTempName(const char* prefix) {
    const std::size_t prefixLength = std::strlen(prefix);
    if (prefixLength > kPrefixMax) return {};
    std::string directory;
    if (!tempDirectory(directory)) return {};

    const ULONG start = counter;
    for (advanceCounter(); counter != start; advanceCounter()) {
        std::string candidate = candidateName(directory, std::string_view(prefix, prefixLength));
        switch (probe(candidate)) {
        case Candidate::Free: return candidate;
        case Candidate::Taken: break;
        case Candidate::Unusable: return {};
        }
    }
    return {};
}

}  // namespace nuko
