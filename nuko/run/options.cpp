// The command line and the environment variable NUKO-DEFAULT-OPTIONS: the help, the names and
// their checks, the option table, and the rule that allows one /O form in all.
#include "nuko/run/options.h"

#include "nuko/console/console.h"
#include "nuko/core/ascii.h"
#include "nuko/core/print.h"
#include "nuko/ea/ea.h"
#include "nuko/run/help.h"
#include "nuko/run/linux_path.h"
#include "nuko/run/long_options.h"
#include "nuko/run/names.h"
#include "nuko/select/select.h"
#include "nuko/wipe/wipe.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace nuko {
namespace {

constexpr const char* kEnvironmentName = "NUKO-DEFAULT-OPTIONS";
constexpr std::size_t kEnvironmentMax = 300;
constexpr std::string_view kLargestByteCount = "2147483647";

enum class Source { CommandLine, Environment };

// What applying one option came to.
enum class Outcome {
    Accepted,
    OverwriteForm,  // accepted, and one of the /O forms that the one-/O rule counts
    Refused,        // no row matched or the value is invalid: the invalid-option message
    Reported,       // refused with a message of its own, already printed
    HelpPointer,    // /?: the run ends where the user asked for the options, as after the help
};

// ---------------------------------------------------------------------------------------------
// Names
// ---------------------------------------------------------------------------------------------

// Turns the slashes of the argument into backslashes in place, so that the start confirmation
// and the name source see the edited text, and checks what the name (after an "@") can be.
bool checkName(char* argument) {
    std::replace(argument, argument + std::strlen(argument), '/', '\\');
    const char* name = argument[0] == '@' ? argument + 1 : argument;
    switch (checkNameForm(name)) {
    case NameCheck::Usable: return true;
    case NameCheck::TooLong: printPathError(kTooLong, {name}); return false;
    case NameCheck::Refused: return false;
    }
    return false;
}

// Names stand before the first argument that begins with a slash; argument 1 never does, or
// the help would have been shown.
short findFirstOption(int argc, char** argv) {
    for (int i = 2; i < argc; ++i)
        if (argv[i][0] == '/') return short(i);
    return short(argc);
}

// ---------------------------------------------------------------------------------------------
// What each option does
// ---------------------------------------------------------------------------------------------

template <short Settings::*flag>
Outcome setFlag(const char*) {
    settings.*flag = 1;
    return Outcome::Accepted;
}

Outcome forceDelete(const char*) {
    settings.deleteCall = DeleteCall::ForceDelete;
    return Outcome::Accepted;
}

Outcome overwriteInPlace(const char*) {
    settings.overwrite = 1;
    settings.overwriteRequested = 1;
    settings.deleteCall = DeleteCall::ForceDelete;
    return Outcome::OverwriteForm;
}

Outcome renameMoveWhole(const char*) {
    settings.renameMove = 1;
    settings.renameMoveRequested = 1;
    settings.deleteCall = DeleteCall::ForceDelete;
    return Outcome::OverwriteForm;
}

Outcome renameMovePartly(const char*) {
    renameMoveWhole(nullptr);
    settings.partialBytes = 0;
    return Outcome::OverwriteForm;
}

// The pattern is checked as stored, after the cut to its 254 characters.
Outcome storePattern(const char* value) {
    std::strncpy(settings.overwritePattern, value, kPatternMax);
    settings.overwritePattern[kPatternMax] = '\0';
    return validatePattern(settings.overwritePattern) == PatternCheck::Valid ? Outcome::OverwriteForm
                                                                             : Outcome::Refused;
}

Outcome overwriteWithPattern(const char* value) {
    overwriteInPlace(value);
    return storePattern(value);
}

Outcome renameMoveWithPattern(const char* value) {
    renameMoveWhole(value);
    return storePattern(value);
}

// Leading zeros count towards the ten digits, and ten digits are compared as text with the
// largest count, so that the value always fits a signed 32-bit number.
bool isByteCount(const char* value) {
    const std::string_view digits = value;
    if (digits.empty() || !isAllDigits(value) || digits.size() > kLargestByteCount.size()) return false;
    return digits.size() < kLargestByteCount.size() || digits <= kLargestByteCount;
}

Outcome renameMoveCount(const char* value) {
    renameMovePartly(value);
    if (!isByteCount(value)) return Outcome::Refused;
    LONG count = 0;
    for (const char* digit = value; *digit != '\0'; ++digit) count = count * 10 + (*digit - '0');
    settings.partialBytes = count;
    return Outcome::OverwriteForm;
}

// The codes that every value parser shares; the others are the invalid value.
template <typename Code>
Outcome fromParseCode(Code code) {
    if (code == Code::Stored) return Outcome::Accepted;
    if (code != Code::NoMemory) return Outcome::Refused;
    std::fputs(kNotEnoughMemory, stdout);
    noteNoMemory();
    return Outcome::Reported;
}

// A condition that cannot be kept ends the run: without it, files it protects would go.
Outcome listFull(const char* what) {
    std::printf(kListFull, kListCapacity, what);
    return Outcome::Reported;
}

Outcome searchString(const char* value) {
    switch (const SearchParse code = addSearchString(value)) {
    case SearchParse::ListFull: return listFull(kSearchStrings);
    case SearchParse::TextTooLong: printWithName(kSearchStringTooLong, value); return Outcome::Reported;
    case SearchParse::Stored:
    case SearchParse::NoMemory:
    case SearchParse::InvalidValue: return fromParseCode(code);
    }
    return Outcome::Refused;
}

Outcome sizeCondition(const char* value) {
    switch (const SizeParse code = addSizeCondition(value)) {
    case SizeParse::ListFull: return listFull(kSizeConditions);
    case SizeParse::Stored:
    case SizeParse::NoMemory:
    case SizeParse::InvalidValue: return fromParseCode(code);
    }
    return Outcome::Refused;
}

Outcome dateCondition(const char* value) {
    switch (const DateParse code = addDateCondition(value)) {
    case DateParse::ListFull: return listFull(kDateConditions);
    case DateParse::YearOutOfRange: std::fputs(kYearOutOfRange, stdout); return Outcome::Reported;
    case DateParse::Stored:
    case DateParse::NoMemory:
    case DateParse::InvalidValue: return fromParseCode(code);
    }
    return Outcome::Refused;
}

Outcome excludePattern(const char* value) {
    switch (const ExcludeParse code = addExcludePattern(value)) {
    case ExcludeParse::TooManyPatterns: std::printf(kTooManyExcludes, kListCapacity); return Outcome::Reported;
    case ExcludeParse::PatternHasPath: printWithName(kExcludeHasPath, value); return Outcome::Reported;
    case ExcludeParse::PatternTooLong: printPathError(kTooLong, {value}); return Outcome::Reported;
    case ExcludeParse::Stored:
    case ExcludeParse::NoMemory:
    case ExcludeParse::InvalidValue: return fromParseCode(code);
    }
    return Outcome::Refused;
}

void switchToEaTexts() {
    settings.filePrompt = kFilePromptEa;
    settings.summaryFormat = kSummaryEa;
}

Outcome eaName(const char* value) {
    const EaNameParse code = addEaName(value);
    if (code == EaNameParse::Stored) switchToEaTexts();
    return fromParseCode(code);
}

Outcome allEas(const char*) {
    selectAllEas();
    switchToEaTexts();
    return Outcome::Accepted;
}

Outcome typeNukoForOptions(const char*) {
    std::fputs(kTypeNukoForOptions, stdout);
    return Outcome::HelpPointer;
}

// ---------------------------------------------------------------------------------------------
// The option table, in the order of comparison
// ---------------------------------------------------------------------------------------------

enum class Match { Exact, Prefix };
enum class Where { Both, CommandLine };

struct OptionRow {
    std::string_view word;
    Match match;
    Where where;
    Outcome (*apply)(const char* value);
};

constexpr OptionRow kOptionTable[] = {
    {"/S", Match::Exact, Where::Both, setFlag<&Settings::recurse>},
    {"/N", Match::Exact, Where::Both, setFlag<&Settings::noStartPrompt>},
    {"/D", Match::Exact, Where::Both, setFlag<&Settings::removeEmptyDirs>},
    {"/R", Match::Exact, Where::Both, setFlag<&Settings::deleteReadOnly>},
    {"/0", Match::Exact, Where::Both, setFlag<&Settings::truncateFirst>},
    {"/F", Match::Exact, Where::Both, forceDelete},
    {"/P", Match::Exact, Where::Both, setFlag<&Settings::pauseEachFile>},
    {"/O", Match::Exact, Where::Both, overwriteInPlace},
    {"/O:", Match::Prefix, Where::Both, overwriteWithPattern},
    {"/O+", Match::Exact, Where::Both, renameMoveWhole},
    {"/O+:", Match::Prefix, Where::Both, renameMoveWithPattern},
    {"/O-", Match::Exact, Where::Both, renameMovePartly},
    {"/O-:", Match::Prefix, Where::Both, renameMoveCount},
    {"/Q", Match::Exact, Where::Both, setFlag<&Settings::pauseEachDir>},
    {"/I", Match::Exact, Where::CommandLine, setFlag<&Settings::ignoreEnvOptions>},
    {"/L", Match::Exact, Where::Both, setFlag<&Settings::quiet>},
    {"/Y", Match::Exact, Where::Both, setFlag<&Settings::readOnlyDirsToo>},
    {"/X", Match::Exact, Where::Both, setFlag<&Settings::skipReadOnlyDirs>},
    {"/A:", Match::Prefix, Where::Both, searchString},
    {"/T:", Match::Prefix, Where::Both, dateCondition},
    {"/B:", Match::Prefix, Where::Both, sizeCondition},
    {"/EA:", Match::Prefix, Where::Both, eaName},
    // Every word that begins with /EA and is not /EA: selects all extended attributes.
    {"/EA", Match::Prefix, Where::Both, allEas},
    {"/U:", Match::Prefix, Where::Both, excludePattern},
    {"/?", Match::Exact, Where::CommandLine, typeNukoForOptions},
};

// The value of the option when the row matches the word (the empty text for an exact word),
// else nullptr.
const char* matchRow(const OptionRow& row, const char* word) {
    const std::string_view text = word;
    if (row.match == Match::Exact) return equalIgnoringCase(text, row.word) ? word + text.size() : nullptr;
    return startsIgnoringCase(text, row.word) ? word + row.word.size() : nullptr;
}

Outcome applyOption(const char* word, Source source) {
    for (const OptionRow& row : kOptionTable) {
        if (row.where == Where::CommandLine && source != Source::CommandLine) continue;
        if (const char* value = matchRow(row, word)) return row.apply(value);
    }
    return Outcome::Refused;
}

void reportInvalid(const char* word, Source source) {
    if (source == Source::Environment) {
        printWithName(kInvalidEnvironmentOption, word);
        return;
    }
    printWithName(kInvalidCommandLineOption, word);
    printLinuxPathHint(word);
    std::fputs(kTypeNukoForOptions, stdout);
}

// A first argument that begins with a slash asks for the help, unless it is a Linux path that
// no option word takes: the help would not say what went wrong.
bool isMisplacedLinuxPath(const char* word) {
    for (const OptionRow& row : kOptionTable)
        if (matchRow(row, word) != nullptr) return false;
    return isExistingLinuxPath(word);
}

// Applies one option; false when the run must end (its message has been printed, and a refusal
// noted for the exit status).
bool dispatch(const char* word, Source source, short& overwriteForms) {
    switch (applyOption(word, source)) {
    case Outcome::OverwriteForm: ++overwriteForms; return true;
    case Outcome::Accepted: return true;
    case Outcome::Refused:
        reportInvalid(word, source);
        noteRefusal();
        return false;
    case Outcome::Reported: noteRefusal(); return false;
    case Outcome::HelpPointer: return false;
    }
    return false;
}

// The options of NUKO-DEFAULT-OPTIONS. There is no quoting: blanks and tabs separate tokens,
// and a value longer than 300 characters is used as cut, even in the middle of a token.
bool applyEnvironmentOptions(short& overwriteForms) {
    const char* value = std::getenv(kEnvironmentName);
    if (value == nullptr) return true;
    if (std::strlen(value) > kEnvironmentMax) std::fputs(kEnvironmentTooLong, stdout);
    char copy[kEnvironmentMax + 1];
    std::strncpy(copy, value, kEnvironmentMax);
    copy[kEnvironmentMax] = '\0';
    const std::size_t length = std::strlen(copy);
    std::replace_if(copy, copy + length, isBlank, '\0');
    for (std::size_t i = 0; i < length; ++i) {
        const bool tokenStarts = copy[i] != '\0' && (i == 0 || copy[i - 1] == '\0');
        if (tokenStarts && !dispatch(copy + i, Source::Environment, overwriteForms)) return false;
    }
    return true;
}

// The run ends here: Refused when what it was given was refused, EndRun after /?.
Options endRun() { return runOutcome.refused ? Options::Refused : Options::EndRun; }

Options refused() {
    noteRefusal();
    return Options::Refused;
}

}  // namespace

Options parseOptions(int argc, char** argv) {
    if (argc >= 2 && argv[1][0] == '/' && isMisplacedLinuxPath(argv[1])) {
        reportInvalid(argv[1], Source::CommandLine);
        return refused();
    }
    if (argc < 2 || argv[1][0] == '/') {
        showHelp();
        return Options::EndRun;
    }
    runControl.firstOptionIndex = findFirstOption(argc, argv);
    switch (takeLongOptions(argv)) {
    case LongOptions::Go: break;
    case LongOptions::Help: showLinuxHelp(); return Options::EndRun;
    case LongOptions::Version: showVersion(); return Options::EndRun;
    case LongOptions::Refused: return Options::Refused;
    }
    // Long options alone name nothing to delete: as with no argument at all, the help.
    if (!anyNameArgument(argv)) {
        showHelp();
        return Options::EndRun;
    }
    for (int i = 1; i < runControl.firstOptionIndex; ++i) {
        const ArgumentRole role = argumentRole(argv, i);
        if ((role == ArgumentRole::Name || role == ArgumentRole::AtList) && !checkName(argv[i])) return refused();
    }

    short commandLineForms = 0;
    for (int i = runControl.firstOptionIndex; i < argc; ++i)
        if (!dispatch(argv[i], Source::CommandLine, commandLineForms)) return endRun();

    short environmentForms = 0;
    if (settings.ignoreEnvOptions == 0 && !applyEnvironmentOptions(environmentForms)) return endRun();

    if (commandLineForms + environmentForms > 1) {
        std::fputs(kOneOverwriteOption, stdout);
        return refused();
    }
    return Options::Go;
}

}  // namespace nuko
