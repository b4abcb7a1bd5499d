// VELDRIX's switch check. Input: the arguments, one per line. An argument is a switch exactly
// when, upper-cased in ASCII, it is one of the eight; upper-casing changes nothing but a to z;
// a switch sets or clears its own bit and no other; and the whole program, given the
// arguments before a directory that cannot exist, only ever reports and changes nothing, and
// ends with the status of the help or of a refusal.
#include "fuzz/fuzz.h"

#include "veldrix/attributes.h"
#include "veldrix/veldrix.h"

#include <cstring>

namespace {

struct Known {
    const char* text;
    ULONG bit;
    bool set;
};
constexpr Known kSwitches[] = {{"+R", FILE_READONLY, true}, {"-R", FILE_READONLY, false}, {"+S", FILE_SYSTEM, true},
                               {"-S", FILE_SYSTEM, false},  {"+H", FILE_HIDDEN, true},    {"-H", FILE_HIDDEN, false},
                               {"+A", FILE_ARCHIVED, true}, {"-A", FILE_ARCHIVED, false}};

void checkSwitch(const std::string& argument) {
    std::string edited = argument;
    const std::optional<veldrix::Switch> change = veldrix::parseSwitch(edited.data());
    fuzz::require(std::strlen(edited.c_str()) == argument.size() && edited == fuzz::upperAscii(argument),
                  "upper-casing changed more than a to z");
    const Known* known = nullptr;
    for (const Known& k : kSwitches)
        if (edited == k.text) known = &k;
    fuzz::require(change.has_value() == (known != nullptr), "a switch refused or a non-switch accepted");
    if (!change) return;
    fuzz::require(change->bit == known->bit && change->set == known->set, "a switch reaches another bit");
    for (ULONG attributes : {0x00ul, 0x10ul, 0x37ul, 0xfffful}) {
        const ULONG after = veldrix::applySwitch(attributes, *change);
        fuzz::require((after & ~known->bit) == (attributes & ~known->bit), "a switch changed another bit");
        fuzz::require(((after & known->bit) != 0) == known->set, "a switch missed its bit");
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::quietConsole();
    // The only drive names a directory that does not exist, so no argument can reach a file.
    setenv("OS2_DRIVES", "C=/nonexistent/veldrix-fuzz", 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> arguments{"veldrix"};
    for (const std::string& line : fuzz::lines(fuzz::asText(data, size))) {
        if (arguments.size() > 32) break;
        arguments.push_back(fuzz::cString(line));
        checkSwitch(arguments.back());
    }
    arguments.push_back("C:\\VELDRIX-FUZZ\\MISSING");
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    // The help (0), or a refusal: a bad switch or no such directory (2). Nothing was there to
    // change, so no change can have failed (1).
    const int status = veldrix::run(int(arguments.size()), argv.data());
    fuzz::require(status == 0 || status == 2, "an exit status other than 0 or 2");
    return 0;
}
