// The name source on an @ list: the input is the list's text. nextName must hand out exactly
// the names a user wrote on the list's lines, in their order, whole or not at all: blanks and
// tabs trimmed at both ends, empty lines and ";" comments skipped, a carriage return before
// the line feed dropped, slashes turned into backslashes, and refused (never cut) when longer
// than 259 characters, a network path or a drive alone. A list that holds a NUL byte anywhere
// is a list for --files0-from and is refused whole, before any of its names. The argument
// after the list follows it, then the end; the list is closed again.
#include "fuzz/fuzz.h"

#include "nuko/run/names.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>

namespace {

std::string listPath;  // the Linux file that holds the input, written anew for every input

bool isBlank(char c) { return c == ' ' || c == '\t'; }

bool isDriveAlone(std::string_view name) {
    return name.size() == 2 && name[1] == ':' &&
           ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'));
}

// What a user who wrote this list means by it, line by line.
std::vector<std::string> expectedNames(std::string_view text) {
    std::vector<std::string> names;
    if (text.find('\0') != std::string_view::npos) return names;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string line(text.substr(0, end));
        const bool ended = end != std::string_view::npos;
        text = ended ? text.substr(end + 1) : std::string_view{};
        if (ended && !line.empty() && line.back() == '\r') line.pop_back();
        const std::size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos) continue;
        std::size_t last = line.size();
        while (isBlank(line[last - 1])) --last;
        line = line.substr(first, last - first);
        if (line[0] == ';') continue;
        std::replace(line.begin(), line.end(), '/', '\\');
        if (line.size() > std::size_t(nuko::kPathMax) || line.rfind("\\\\", 0) == 0 || isDriveAlone(line)) continue;
        names.push_back(line);
    }
    return names;
}

void writeList(std::string_view text) {
    const int fd = open(listPath.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    fuzz::require(fd >= 0, "the list file cannot be written");
    while (!text.empty()) {
        const ssize_t written = write(fd, text.data(), text.size());
        fuzz::require(written > 0, "the list file cannot be written");
        text.remove_prefix(std::size_t(written));
    }
    close(fd);
}

void removeList() { unlink(listPath.c_str()); }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::quietConsole();
    unsetenv("OS2_DRIVES");  // drive C: is /, where the list lives
    // On tmpfs where there is one: the list is written anew for every input.
    for (const char* directory : {"/dev/shm", "/tmp"}) {
        std::string name = std::string(directory) + "/nuko-fuzz-list-XXXXXX";
        const int fd = mkstemp(name.data());
        if (fd < 0) continue;
        close(fd);
        listPath = name;
        break;
    }
    fuzz::require(!listPath.empty(), "no temporary list file");
    std::atexit(removeList);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = fuzz::asText(data, size);
    writeList(text);

    std::string listArgument = "@C:" + listPath;
    std::string after = "after.txt";
    std::string option = "/N";
    char* argv[] = {nullptr, listArgument.data(), after.data(), option.data(), nullptr};
    nuko::setStartValues(4);
    nuko::runControl.firstOptionIndex = 3;

    const std::vector<std::string> expected = expectedNames(text);
    std::vector<std::string> names;
    char nameBuffer[nuko::kPathBuffer];
    // More calls than the list has lines would mean that it never ends.
    const std::size_t limit = std::size_t(std::count(text.begin(), text.end(), '\n')) + 3;
    nuko::NameForm form = nuko::NameForm::Literal;
    while (names.size() <= limit && nuko::nextName(argv, nameBuffer, form) == nuko::NameSource::Name) {
        fuzz::require(form == nuko::NameForm::Mask, "an @ list line is not a mask");
        names.emplace_back(nameBuffer);
    }

    fuzz::require(!names.empty() && names.back() == "after.txt", "the argument after the list is lost");
    names.pop_back();
    fuzz::require(names == expected, "the names differ from the list's lines");
    fuzz::require(nuko::runControl.inputList == nullptr, "the list is still open at the end");
    fuzz::require(nuko::nextName(argv, nameBuffer, form) == nuko::NameSource::End, "names after the end");
    return 0;
}
