// printWithPath and printWithName: the format's own text as it stands, the names through
// LxWriteName.
#include "nuko/core/print.h"

#include "nuko/core/parallel.h"
#include "nuko/core/state.h"

#include <cstring>

namespace nuko {

namespace {

void writeText(std::string_view text) { parallel::write(text); }
void writeName(std::string_view name) { parallel::writeName(name); }

// Every error line said during the work makes the run end with the failure status.
void noteIfError(std::string_view format) {
    if (format.starts_with("ERROR:")) noteFailure();
}

}  // namespace

void printWithPath(std::string_view format, const char* fullPath) {
    noteIfError(format);
    const std::size_t length = std::strlen(fullPath);
    const std::size_t offset = target.displayOffset < 0 ? 0 : std::size_t(target.displayOffset);
    const std::size_t pair = format.find("%s%s");
    writeText(format.substr(0, pair));
    if (pair == std::string_view::npos) return;
    writeName(target.displayDrive);
    writeName(offset <= length ? std::string_view(fullPath + offset) : std::string_view());
    writeText(format.substr(pair + 4));
}

void printWithName(std::string_view format, std::string_view name) {
    noteIfError(format);
    const std::size_t at = format.find("%s");
    writeText(format.substr(0, at));
    if (at == std::string_view::npos) return;
    writeName(name);
    writeText(format.substr(at + 2));
}

}  // namespace nuko
