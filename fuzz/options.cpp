// The option parser with NUKO-DEFAULT-OPTIONS. Input: the first line is the variable's value
// (an empty line leaves it unset), every further line one argument after the program's name.
// Whatever it is given, a run that may go on has a Settings record the rest of NUKO can rely
// on: at most one /O form, a valid pattern, lists within their 16 entries holding only values
// their parsers accept, names with backslashes in place of their slashes, long options never
// taken as names; and the same input
// parsed again gives the same record, so nothing of one run leaks into the next.
#include "fuzz/fuzz.h"

#include "nuko/run/options.h"
#include "nuko/wipe/wipe.h"

#include <cstring>
#include <string_view>
#include <utility>

namespace {

using nuko::Settings;

constexpr std::size_t kMaxArguments = 64;
constexpr const char* kVariable = "NUKO-DEFAULT-OPTIONS";

bool isFlag(short value) { return value == 0 || value == 1; }

bool isOperator(const char* op) {
    for (const char* known : {"LT", "LE", "GT", "GE", "EQ", "NE"})
        if (std::strcmp(op, known) == 0) return true;
    return false;
}

template <typename Entry>
bool blockMatchesCount(const nuko::OptionList<Entry>& list) {
    return (list.count > 0) == (list.entries != nullptr) && list.count <= nuko::kListCapacity;
}

void checkLists(const Settings& s) {
    fuzz::require(blockMatchesCount(s.dateConditions) && s.dateConditions.count >= 0, "date list");
    fuzz::require(blockMatchesCount(s.sizeConditions) && s.sizeConditions.count >= 0, "size list");
    fuzz::require(blockMatchesCount(s.searchStrings) && s.searchStrings.count >= 0, "string list");
    fuzz::require(blockMatchesCount(s.excludePatterns) && s.excludePatterns.count >= 0, "exclusion list");
    fuzz::require(blockMatchesCount(s.eaNames) && s.eaNames.count >= -1, "EA name list");

    for (short i = 0; i < s.dateConditions.count; ++i) {
        const nuko::DateCondition& c = s.dateConditions.entries[i];
        fuzz::require(isOperator(c.op), "date operator");
        fuzz::require(c.date.month >= 1 && c.date.month <= 12 && c.date.day >= 1 && c.date.day <= 31, "date fields");
        fuzz::require(c.time.hours <= 23 && c.time.minutes <= 59 && c.time.twosecs == 0, "time fields");
    }
    for (short i = 0; i < s.sizeConditions.count; ++i)
        fuzz::require(isOperator(s.sizeConditions.entries[i].op), "size operator");
    for (short i = 0; i < s.searchStrings.count; ++i) {
        const std::size_t length = std::strlen(s.searchStrings.entries[i].text);
        fuzz::require(length >= 1 && length <= std::size_t(nuko::kPartMax), "search string length");
    }
    for (short i = 0; i < s.excludePatterns.count; ++i) {
        const std::string_view pattern = s.excludePatterns.entries[i].text;
        fuzz::require(!pattern.empty() && pattern.size() <= std::size_t(nuko::kPatternMax), "pattern length");
        fuzz::require(pattern.find('\\') == std::string_view::npos, "pattern holds a directory");
        fuzz::require(!(pattern.size() >= 2 && pattern[1] == ':' &&
                        ((pattern[0] >= 'A' && pattern[0] <= 'Z') || (pattern[0] >= 'a' && pattern[0] <= 'z'))),
                      "pattern holds a drive");
    }
    for (short i = 0; i < s.eaNames.count; ++i) {
        const std::size_t length = std::strlen(s.eaNames.entries[i].text);
        fuzz::require(length >= 1 && length <= std::size_t(nuko::kPartMax), "EA name length");
    }
}

void checkAccepted(const Settings& s) {
    for (short flag : {s.noStartPrompt, s.recurse, s.removeEmptyDirs, s.deleteReadOnly, s.pauseEachFile, s.overwrite,
                       s.overwriteRequested, s.renameMove, s.renameMoveRequested, s.pauseEachDir, s.ignoreEnvOptions,
                       s.quiet, s.readOnlyDirsToo, s.skipReadOnlyDirs, s.truncateFirst})
        fuzz::require(isFlag(flag), "flag other than 0 or 1");
    fuzz::require(s.overwriteRequested + s.renameMoveRequested <= 1, "more than one /O form accepted");
    fuzz::require(s.overwrite == s.overwriteRequested && s.renameMove == s.renameMoveRequested,
                  "per-target switches differ from the requests");
    if (s.overwriteRequested || s.renameMoveRequested)
        fuzz::require(s.deleteCall == nuko::DeleteCall::ForceDelete, "an /O form without the forced delete");
    fuzz::require(s.partialBytes >= -1, "negative byte count");
    if (s.partialBytes != -1) fuzz::require(s.renameMoveRequested == 1, "byte count without /O-");
    fuzz::require(std::strlen(s.overwritePattern) <= std::size_t(nuko::kPatternMax), "pattern too long");
    if (s.overwritePattern[0] != '\0') {
        fuzz::require(nuko::validatePattern(s.overwritePattern) == nuko::PatternCheck::Valid,
                      "invalid overwrite pattern accepted");
        fuzz::require(s.partialBytes == -1, "pattern and byte count together");
    }
    const bool eaTexts = std::strcmp(s.filePrompt, nuko::kFilePromptEa) == 0;
    fuzz::require(eaTexts == (std::strcmp(s.summaryFormat, nuko::kSummaryEa) == 0), "prompt and summary disagree");
    fuzz::require(eaTexts == (s.eaNames.count != 0), "EA texts without EA mode, or EA mode without them");
    checkLists(s);
}

template <typename Entry>
bool sameList(const nuko::OptionList<Entry>& a, const nuko::OptionList<Entry>& b) {
    if (a.count != b.count) return false;
    return a.count <= 0 || std::memcmp(a.entries, b.entries, sizeof(Entry) * std::size_t(a.count)) == 0;
}

// Every field but the list blocks compared as they stand; the lists by their entries.
bool sameSettings(const Settings& a, const Settings& b) {
    return a.noStartPrompt == b.noStartPrompt && a.recurse == b.recurse && a.removeEmptyDirs == b.removeEmptyDirs &&
           a.deleteReadOnly == b.deleteReadOnly && a.pauseEachFile == b.pauseEachFile && a.overwrite == b.overwrite &&
           a.overwriteRequested == b.overwriteRequested && a.renameMove == b.renameMove &&
           a.renameMoveRequested == b.renameMoveRequested && a.pauseEachDir == b.pauseEachDir &&
           a.ignoreEnvOptions == b.ignoreEnvOptions && a.quiet == b.quiet && a.readOnlyDirsToo == b.readOnlyDirsToo &&
           a.skipReadOnlyDirs == b.skipReadOnlyDirs && a.truncateFirst == b.truncateFirst && a.dryRun == b.dryRun &&
           a.deleteCall == b.deleteCall && std::strcmp(a.overwritePattern, b.overwritePattern) == 0 &&
           a.partialBytes == b.partialBytes && a.filePrompt == b.filePrompt && a.summaryFormat == b.summaryFormat &&
           sameList(a.dateConditions, b.dateConditions) && sameList(a.sizeConditions, b.sizeConditions) &&
           sameList(a.searchStrings, b.searchStrings) && sameList(a.eaNames, b.eaNames) &&
           sameList(a.excludePatterns, b.excludePatterns);
}

constexpr LONGLONG kStartSeconds = 1800000000;  // January 2027

// One run of the parser on fresh copies of the arguments, from the start values.
struct Parsed {
    nuko::Options result;
    std::vector<std::string> arguments;  // as the parser left them
    short firstOptionIndex;
    std::vector<nuko::ArgumentRole> roles;
};

Parsed parse(const std::vector<std::string>& arguments) {
    std::vector<std::string> copies = arguments;
    std::vector<char*> argv;
    for (std::string& argument : copies) argv.push_back(argument.data());
    argv.push_back(nullptr);
    const int argc = int(copies.size());
    nuko::releaseOptionLists();
    nuko::setStartValues(argc);
    // One moment for every parse, so that an age read twice names the same point.
    nuko::runControl.startSeconds = kStartSeconds;
    const nuko::Options result = nuko::parseOptions(argc, argv.data());
    // The parser edits the names in place; what it left is what the name source reads.
    for (std::size_t i = 0; i < copies.size(); ++i) copies[i] = argv[i];
    std::vector<nuko::ArgumentRole> roles;
    for (int i = 0; i < nuko::runControl.firstOptionIndex; ++i) roles.push_back(nuko::argumentRole(argv.data(), i));
    return {result, copies, nuko::runControl.firstOptionIndex, roles};
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::quietConsole();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::string> input = fuzz::lines(fuzz::asText(data, size));
    static fuzz::EnvironmentValue variable(kVariable);
    const std::string environment = fuzz::cString(input[0]);
    if (environment.empty())
        variable.unset();
    else
        variable.set(environment);

    std::vector<std::string> arguments{"nuko"};
    for (std::size_t i = 1; i < input.size() && arguments.size() <= kMaxArguments; ++i)
        arguments.push_back(fuzz::cString(input[i]));

    const Parsed first = parse(arguments);
    fuzz::require(first.result == nuko::Options::Go || first.result == nuko::Options::EndRun ||
                      first.result == nuko::Options::Refused,
                  "result other than Go, EndRun or Refused");
    fuzz::require(nuko::runOutcome.refused == (first.result == nuko::Options::Refused), "a refusal not noted");
    if (first.result == nuko::Options::Go) {
        const short options = first.firstOptionIndex;
        fuzz::require(options >= 2 && options <= short(arguments.size()), "first option index");
        for (short i = 1; i < options; ++i) {
            const nuko::ArgumentRole role = first.roles[std::size_t(i)];
            // Long options are never names: each begins with "--" (or is a bare "--").
            if (role == nuko::ArgumentRole::LongOption || role == nuko::ArgumentRole::NulList) {
                fuzz::require(arguments[std::size_t(i)].rfind("--", 0) == 0, "a long option without its dashes");
                fuzz::require(first.arguments[std::size_t(i)] == arguments[std::size_t(i)], "a long option edited");
                continue;
            }
            fuzz::require(first.arguments[std::size_t(i)].find('/') == std::string::npos, "a name keeps a slash");
            fuzz::require(first.arguments[std::size_t(i)].size() == arguments[std::size_t(i)].size(),
                          "a name changed its length");
        }
        for (std::size_t i = std::size_t(options); i < arguments.size(); ++i)
            fuzz::require(arguments[i][0] == '/', "an option that does not begin with a slash");
        checkAccepted(nuko::settings);
    }

    // The first parse's record is moved aside with its lists, so that the second parse starts
    // from the start values.
    const Settings kept = std::move(nuko::settings);

    const Parsed second = parse(arguments);
    fuzz::require(second.result == first.result, "the same input parsed twice gives another result");
    fuzz::require(second.arguments == first.arguments, "the same names edited differently");
    fuzz::require(second.roles == first.roles, "the same arguments given other roles");
    if (first.result == nuko::Options::Go)
        fuzz::require(sameSettings(kept, nuko::settings), "the same input parsed twice gives other settings");

    nuko::releaseOptionLists();
    return 0;
}
