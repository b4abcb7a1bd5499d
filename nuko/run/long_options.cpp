// Linux long options among the names. A user from find and xargs types them anywhere on the
// line; taken as names, --dry-run would match nothing and the run would delete all the same.
// So among the names every argument that begins with "--" is a long option or refused, until
// a bare "--" says that what follows are names (nuko -- --help deletes the file --help).
#include "nuko/run/long_options.h"

#include "nuko/core/print.h"

#include <cstdio>
#include <string_view>

namespace nuko {
namespace {

constexpr std::string_view kEndOfLongOptions = "--";
constexpr std::string_view kNulListOption = "--files0-from=";

bool isLongOption(std::string_view argument) { return argument.substr(0, 2) == kEndOfLongOptions; }

// The role of one argument that begins with "--", or the refusal of it (its message printed).
LongOptions takeOne(std::string_view argument, ArgumentRole& role) {
    role = ArgumentRole::LongOption;
    if (argument == "--help") return LongOptions::Help;
    if (argument == "--version") return LongOptions::Version;
    if (argument == "--dry-run") {
        settings.dryRun = 1;
        return LongOptions::Go;
    }
    if (argument.substr(0, kNulListOption.size()) == kNulListOption && argument.size() > kNulListOption.size()) {
        role = ArgumentRole::NulList;
        return LongOptions::Go;
    }
    if (argument == "--files0-from" || argument == kNulListOption) {
        std::fputs(kNulListWithoutFile, stdout);
    } else {
        printWithName(kUnknownLongOption, argument);
    }
    noteRefusal();
    return LongOptions::Refused;
}

}  // namespace

LongOptions takeLongOptions(char** argv) {
    const int end = runControl.firstOptionIndex;
    runControl.roles.assign(std::size_t(end), ArgumentRole::LongOption);
    bool longOptionsEnded = false;
    for (int i = 1; i < end; ++i) {
        const std::string_view argument = argv[i];
        ArgumentRole& role = runControl.roles[std::size_t(i)];
        if (longOptionsEnded || !isLongOption(argument)) {
            role = argument[0] == '@' ? ArgumentRole::AtList : ArgumentRole::Name;
            continue;
        }
        if (argument == kEndOfLongOptions) {
            longOptionsEnded = true;
            continue;
        }
        if (const LongOptions taken = takeOne(argument, role); taken != LongOptions::Go) return taken;
    }
    return LongOptions::Go;
}

void beginDryRun() {
    settings.noStartPrompt = 1;
    settings.pauseEachFile = 0;
    settings.pauseEachDir = 0;
    LxRefuseChanges();
}

bool anyNameArgument(char** argv) {
    for (int i = 1; i < runControl.firstOptionIndex; ++i)
        if (argumentRole(argv, i) != ArgumentRole::LongOption) return true;
    return false;
}

}  // namespace nuko
