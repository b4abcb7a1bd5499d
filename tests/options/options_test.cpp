// parseOptions in-process: argument lists and environment values with their effect on the
// Settings and the whole output.
#include "nuko/run/options.h"
#include "nuko/core/state.h"
#include "platform/testhooks.h"
#include "support/harness.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

using nuko::Settings;
using nuko::settings;

// parse() sets or unsets this variable before each call, so a value in the tester's own
// environment cannot reach the parser. The expected messages below spell the name out again and
// have to change with it.
constexpr const char* kEnvName = "NUKO-DEFAULT-OPTIONS";
// Closes the refusal of a command line word. The environment's refusals and the "ERROR:" messages
// come without it, so comparing the whole output also shows which kind of refusal was given.
const std::string kTypeNuko = "Type NUKO for options\n";
// The same text is expected whether the surplus form came from the command line or from the
// environment, and kTypeNuko does not follow it.
const std::string kOneOForm =
    "ERROR: only one /O option allowed either in command line or in environment\n"
    "       variable NUKO-DEFAULT-OPTIONS\n";

std::string invalidOption(const std::string& word) { return "Invalid command line option: " + word + "\n" + kTypeNuko; }
// Unlike invalidOption() this starts with an empty line and names the variable, so a test can tell
// from the output alone which source the refused word came from.
std::string invalidEnvOption(const std::string& word) {
    return "\nInvalid option " + word + " in environment variable NUKO-DEFAULT-OPTIONS\n";
}

// The parser leaves its results in globals (settings, runControl, runOutcome) and edits the
// argument text in place. Tests therefore go through parse(), which renews that state, and then
// look at the returned value, out_, arg() and the globals, all of which belong to the latest call.
class ParseOptions : public ::testing::Test {
protected:
    // Puts back what would outlive the test in this process: an armed allocation failure, the
    // option lists hanging on the global settings, and the environment variable. OS2_DRIVES is not
    // among them; the test that sets it unsets it itself.
    void TearDown() override {
        LxTestFailAllocation(0);
        nuko::releaseOptionLists();
        ::unsetenv(kEnvName);
    }

    // Runs the parser as the run sequence does: start values first, then the call. The
    // arguments stay alive in args_ so that their in-place edits can be looked at.
    nuko::Options parse(const std::vector<std::string>& args, const std::optional<std::string>& env = std::nullopt) {
        // Slot 0 is the program name, as in a real argv, so the first word of a test's list has
        // index 1 and in {"a.txt", "/s"} the option has index 2.
        args_.assign(1, "nuko");
        args_.insert(args_.end(), args.begin(), args.end());
        argv_.clear();
        // The pointers are taken only after args_ has its final size. Adding a string later could
        // move the others and leave argv_ pointing at freed text.
        for (std::string& arg : args_) argv_.push_back(arg.data());
        argv_.push_back(nullptr);
        // Several tests parse more than once, so the lists of the previous call are released here
        // too, not just in TearDown. This comes before the start values are set, while the
        // settings still describe those lists.
        nuko::releaseOptionLists();
        nuko::setStartValues(int(args_.size()));
        // std::nullopt removes the variable, while an empty string sets it to an empty value. Both
        // cases are tested, so the two must stay distinct here.
        if (env)
            ::setenv(kEnvName, env->c_str(), 1);
        else
            ::unsetenv(kEnvName);
        // Capturing starts after the preparation and ends right after the call, so out_ holds what
        // the parser printed and the tests can compare it as a whole.
        testing::internal::CaptureStdout();
        const nuko::Options result = nuko::parseOptions(int(args_.size()), argv_.data());
        std::fflush(stdout);
        out_ = testing::internal::GetCapturedStdout();
        return result;
    }

    // Reads the argument as the parser left it, through the pointer it was given. The index counts
    // as in argv, so 1 is the first word of the test's list.
    std::string arg(int i) const { return argv_[i]; }

    // Owns the text that argv_ points into. Both are rebuilt by the next parse(), so a pointer
    // kept from an earlier call is no longer valid.
    std::vector<std::string> args_;
    std::vector<char*> argv_;
    std::string out_;
};

// ---------------------------------------------------------------------------------------------
// The switches
// ---------------------------------------------------------------------------------------------

struct FlagCase {
    const char* word;
    // A pointer to member lets a table row name one field of Settings, which the tests then read
    // from the global object with settings.*flag.
    short Settings::*flag;
};

// The words mix upper and lower case on purpose of the test's "any case". "/0" is the digit, a
// switch apart from the /O forms. /F is missing because it changes deleteCall and no flag.
const FlagCase kFlags[] = {
    {"/s", &Settings::recurse},         {"/N", &Settings::noStartPrompt},    {"/d", &Settings::removeEmptyDirs},
    {"/R", &Settings::deleteReadOnly},  {"/0", &Settings::truncateFirst},    {"/p", &Settings::pauseEachFile},
    {"/q", &Settings::pauseEachDir},    {"/i", &Settings::ignoreEnvOptions}, {"/l", &Settings::quiet},
    {"/y", &Settings::readOnlyDirsToo}, {"/x", &Settings::skipReadOnlyDirs},
};

// Holds the eleven flags of kFlags and the four that belong to the /O forms, so a switch that
// touches a flag other than its own is noticed. A flag left out of this table would go unchecked.
short Settings::*const kAllFlags[] = {
    &Settings::recurse,
    &Settings::noStartPrompt,
    &Settings::removeEmptyDirs,
    &Settings::deleteReadOnly,
    &Settings::truncateFirst,
    &Settings::pauseEachFile,
    &Settings::pauseEachDir,
    &Settings::ignoreEnvOptions,
    &Settings::quiet,
    &Settings::readOnlyDirsToo,
    &Settings::skipReadOnlyDirs,
    &Settings::overwrite,
    &Settings::overwriteRequested,
    &Settings::renameMove,
    &Settings::renameMoveRequested,
};

TEST_F(ParseOptions, EachSwitchSetsItsOwnFlagInAnyCase) {
    for (const FlagCase& c : kFlags) {
        SCOPED_TRACE(c.word);
        ASSERT_EQ(parse({"a.txt", c.word}), nuko::Options::Go);
        EXPECT_EQ(out_, "");
        // Compares all fifteen flags for each word: after "/s" recurse has to be 1 and the other
        // fourteen 0. This also shows that nothing is left over from the word before.
        for (short Settings::*flag : kAllFlags) EXPECT_EQ(settings.*flag, flag == c.flag ? 1 : 0);
        EXPECT_EQ(settings.deleteCall, nuko::DeleteCall::Delete);
        // Index 0 is the program name and 1 is a.txt, so the options begin at 2.
        EXPECT_EQ(nuko::runControl.firstOptionIndex, 2);
    }
}

// /F is expected to change the kind of delete call and leave the flags at 0, so it cannot be a row
// of kFlags, whose test expects the plain Delete.
TEST_F(ParseOptions, SlashFOnlyChoosesTheForcedDelete) {
    ASSERT_EQ(parse({"a.txt", "/f"}), nuko::Options::Go);
    EXPECT_EQ(settings.deleteCall, nuko::DeleteCall::ForceDelete);
    for (short Settings::*flag : kAllFlags) EXPECT_EQ(settings.*flag, 0);
}

TEST_F(ParseOptions, NoOptionLeavesTheStartValues) {
    ASSERT_EQ(parse({"a.txt", "b.txt"}), nuko::Options::Go);
    EXPECT_EQ(out_, "");
    // With no option the index is one past the last name, which equals the argument count: "nuko",
    // a.txt and b.txt give 3.
    EXPECT_EQ(nuko::runControl.firstOptionIndex, 3);
    // -1 means that no byte count was asked for. Zero cannot serve for that, because a bare /O-
    // stores 0.
    EXPECT_EQ(settings.partialBytes, -1);
    EXPECT_STREQ(settings.filePrompt, nuko::kFilePromptDelete);
    EXPECT_STREQ(settings.summaryFormat, nuko::kSummaryDelete);
}

// ---------------------------------------------------------------------------------------------
// Names and misplaced arguments
// ---------------------------------------------------------------------------------------------

struct OutputCase {
    std::vector<std::string> args;
    nuko::Options result;
    // The whole expected output, so an empty string demands that the parser prints nothing.
    std::string output;
};

// After a name, "/?" gives just the one-line pointer and EndRun; as the first argument it prints
// the help pages, which the last test checks. A lone "@" leaves an empty name behind it, hence the
// two blanks in its message.
TEST_F(ParseOptions, NamesAndMisplacedArgumentsGiveTheirMessages) {
    // One path component of 256 characters is too long. The message repeats the path as given,
    // with the "dir\" in front of it.
    const std::string longPart(256, 'n');
    const OutputCase cases[] = {
        {{"a.txt", "/?"}, nuko::Options::EndRun, kTypeNuko},
        {{"a.txt", "/S", "b.txt"}, nuko::Options::Refused, invalidOption("b.txt")},
        {{"a.txt", "/S", "/Z"}, nuko::Options::Refused, invalidOption("/Z")},
        {{"a.txt", "/SS"}, nuko::Options::Refused, invalidOption("/SS")},
        {{"a.txt", "/S:"}, nuko::Options::Refused, invalidOption("/S:")},
        {{"C:"}, nuko::Options::Refused, "ERROR: C: is not a valid filename\n"},
        {{"a.txt", "@", "/S"}, nuko::Options::Refused, "ERROR:  is not a valid filename\n"},
        {{"\\\\server\\share\\x.txt"},
         nuko::Options::Refused,
         "Sorry, no support for this kind of path: \\\\server\\share\\x.txt\n"},
        // A forward-slash network path is caught after an "@"; without one it begins with a
        // slash and so is an option (or, first of all, asks for the help).
        {{"a.txt", "//server/share/x.txt"}, nuko::Options::Refused, invalidOption("//server/share/x.txt")},
        {{"@//server/share/x.lst"},
         nuko::Options::Refused,
         "Sorry, no support for this kind of path: \\\\server\\share\\x.lst\n"},
        {{"dir\\" + longPart}, nuko::Options::Refused, "ERROR: path or filename too long: dir\\" + longPart + "\n"},
        // Names are examined before any option.
        {{"C:", "/Z"}, nuko::Options::Refused, "ERROR: C: is not a valid filename\n"},
        {{"a.txt", "C:", "/?"}, nuko::Options::Refused, "ERROR: C: is not a valid filename\n"},
        {{"C:\\", "sub", ".", "..", "@x.lst", ".profile"}, nuko::Options::Go, ""},
    };
    // EXPECT and not ASSERT, so one wrong row does not hide the rows after it; parse() starts each
    // row from fresh values.
    for (const OutputCase& c : cases) {
        SCOPED_TRACE(c.args[0]);
        EXPECT_EQ(parse(c.args), c.result);
        EXPECT_EQ(out_, c.output);
    }
}

TEST_F(ParseOptions, SlashesOfNamesBecomeBackslashesInPlace) {
    ASSERT_EQ(parse({"dir/sub/x.txt", "@lists/a.lst", "/s"}), nuko::Options::Go);
    EXPECT_EQ(out_, "");
    EXPECT_EQ(arg(1), "dir\\sub\\x.txt");
    // The "@" stays in place and the slash behind it is edited like that of a plain name. A list
    // argument also counts as a name for firstOptionIndex, which is 3 here.
    EXPECT_EQ(arg(2), "@lists\\a.lst");
    EXPECT_EQ(nuko::runControl.firstOptionIndex, 3);
}

// Long options among the names keep their text (the FILE of --files0-from is a Linux path) and
// are never names; after a bare "--" every argument is a name, checked and edited as one.
TEST_F(ParseOptions, LongOptionsAmongTheNamesGetTheirRoles) {
    using nuko::ArgumentRole;
    // The words have indices 1 to 8. The bare "--" at 5 turns "--help" at 6 into a name, yet "/s"
    // at 8 is still taken as an option, which the check of recurse confirms.
    ASSERT_EQ(parse({"a/b", "--dry-run", "--files0-from=/x/y", "@l/m", "--", "--help", "d/--x", "/s"}),
              nuko::Options::Go);
    EXPECT_EQ(out_, "");
    EXPECT_EQ(settings.dryRun, 1);
    EXPECT_EQ(settings.recurse, 1);
    const ArgumentRole expected[] = {ArgumentRole::Name,   ArgumentRole::LongOption, ArgumentRole::NulList,
                                     ArgumentRole::AtList, ArgumentRole::LongOption, ArgumentRole::Name,
                                     ArgumentRole::Name};
    // Roles are asked for indices 1 to 7, hence expected[i - 1]; index 8 is "/s", where the
    // options begin. The call gets the whole argv because the role of "--help" depends on the "--"
    // before it.
    for (int i = 1; i <= 7; ++i) EXPECT_EQ(nuko::argumentRole(argv_.data(), i), expected[i - 1]) << i;
    EXPECT_EQ(arg(1), "a\\b");
    EXPECT_EQ(arg(3), "--files0-from=/x/y");
    // The file name is the text behind the "=", with its forward slashes kept, whereas the names
    // at 1, 4 and 7 had theirs turned.
    EXPECT_STREQ(nuko::nulListFile(argv_[3]), "/x/y");
    EXPECT_EQ(arg(4), "@l\\m");
    EXPECT_EQ(arg(7), "d\\--x");
    // A refused long option stops the parse before any name is checked.
    EXPECT_EQ(parse({"C:", "--force", "/S"}), nuko::Options::Refused);
    EXPECT_EQ(out_, "ERROR: unknown option --force (NUKO's options begin with /; nuko --help shows them)\n");
}

// ---------------------------------------------------------------------------------------------
// The /O forms
// ---------------------------------------------------------------------------------------------

struct ByteCountCase {
    const char* word;
    bool accepted;
    // Compared for accepted words only; the 0 in the refused rows is a filler.
    LONG partialBytes;
};

// Two limits are at work, the value and the number of digits. 2147483647 is the largest LONG and
// one more is refused, while "00000000001" is worth just 1 but has eleven digits and is refused
// too. Ten zeros pass.
TEST_F(ParseOptions, ByteCountOfSlashOMinus) {
    const ByteCountCase cases[] = {
        {"/O-:2147483647", true, 2147483647},
        {"/O-:2147483648", false, 0},
        {"/O-:", false, 0},
        {"/O-:12a", false, 0},
        {"/O-:00000000001", false, 0},
        {"/O-:0000000000", true, 0},
        {"/O-:0999999999", true, 999999999},
        {"/O-:-1", false, 0},
        {"/o-:17", true, 17},
        {"/O-", true, 0},
    };
    for (const ByteCountCase& c : cases) {
        SCOPED_TRACE(c.word);
        ASSERT_EQ(parse({"a.txt", c.word}), c.accepted ? nuko::Options::Go : nuko::Options::Refused);
        // A refused word is judged by its message alone; the settings after a refusal are not
        // looked at.
        if (!c.accepted) {
            EXPECT_EQ(out_, invalidOption(c.word));
            continue;
        }
        EXPECT_EQ(out_, "");
        EXPECT_EQ(settings.partialBytes, c.partialBytes);
        // /O- sets the renameMove request and not the overwrite one, with or without a count, and
        // it brings the forced delete with it as /O does.
        EXPECT_EQ(settings.renameMoveRequested, 1);
        EXPECT_EQ(settings.overwriteRequested, 0);
        EXPECT_EQ(settings.deleteCall, nuko::DeleteCall::ForceDelete);
    }
}

TEST_F(ParseOptions, OverwriteFormsSetTheirSwitches) {
    ASSERT_EQ(parse({"a.txt", "/o"}), nuko::Options::Go);
    EXPECT_EQ(settings.overwriteRequested, 1);
    EXPECT_EQ(settings.renameMoveRequested, 0);
    EXPECT_EQ(settings.partialBytes, -1);
    // A plain /O leaves the pattern empty, and the -1 above shows that it asks for no byte count
    // either.
    EXPECT_STREQ(settings.overwritePattern, "");
    EXPECT_EQ(settings.deleteCall, nuko::DeleteCall::ForceDelete);

    // The second parse() starts from fresh values, so the overwrite request of the /o above must
    // be gone. /O+ with a pattern sets renameMoveRequested, like /O-, but leaves partialBytes at
    // -1.
    ASSERT_EQ(parse({"a.txt", "/o+:Ab\\065"}), nuko::Options::Go);
    EXPECT_EQ(out_, "");
    EXPECT_EQ(settings.renameMoveRequested, 1);
    EXPECT_EQ(settings.overwriteRequested, 0);
    EXPECT_EQ(settings.partialBytes, -1);
    // The pattern is stored as typed, backslash and digits included; parsing does not turn the
    // escape into a character.
    EXPECT_STREQ(settings.overwritePattern, "Ab\\065");
}

// The check sees what is left after the cut. 253 letters and two backslashes make 255 characters;
// the cut keeps 254, the last of them a single backslash, and the word is refused although the
// full pattern ended in a pair.
TEST_F(ParseOptions, PatternIsCutTo254CharactersBeforeItIsChecked) {
    const std::string a254(254, 'a');
    struct Case {
        std::string word;
        bool accepted;
    } cases[] = {
        {"/O:", false},
        {"/O+:", false},
        {"/O:\\", false},
        {"/O:" + std::string(300, 'x'), true},
        // The lone backslash falls beyond the cut, so the stored pattern is valid.
        {"/O:" + a254 + "\\", true},
        // The cut splits a pair of backslashes and leaves one alone at the end.
        {"/O:" + std::string(253, 'a') + "\\\\", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word.substr(0, 8));
        ASSERT_EQ(parse({"a.txt", c.word}), c.accepted ? nuko::Options::Go : nuko::Options::Refused);
        // A refusal quotes the complete word, including the part of the pattern that lies beyond
        // the cut.
        EXPECT_EQ(out_, c.accepted ? "" : invalidOption(c.word));
        if (c.accepted) {
            // This holds because both accepted rows are longer than the limit: 300 and 255
            // characters each leave 254. An accepted row with a shorter pattern would need its own
            // expected length.
            EXPECT_EQ(std::strlen(settings.overwritePattern), 254u);
        }
    }
}

struct OFormCase {
    std::vector<std::string> args;
    // No value means that the variable is unset. The environment error test uses this struct too
    // and relies on a value being there.
    std::optional<std::string> env;
    nuko::Options result;
    std::string output;
};

// The forms are counted over both sources, so /O typed and /O- in the variable clash. With /I the
// variable is ignored and the same pair passes. In the last row the bad /Z is reported although
// two /O came earlier, because the count is judged at the end.
TEST_F(ParseOptions, OneOverwriteFormInBothSourcesTogether) {
    const OFormCase cases[] = {
        {{"a.txt", "/O", "/O"}, std::nullopt, nuko::Options::Refused, kOneOForm},
        {{"a.txt", "/O", "/O+"}, std::nullopt, nuko::Options::Refused, kOneOForm},
        {{"a.txt", "/O-:5", "/O+:x"}, std::nullopt, nuko::Options::Refused, kOneOForm},
        {{"a.txt", "/O"}, "/O-", nuko::Options::Refused, kOneOForm},
        {{"a.txt"}, "/O /O+:ab", nuko::Options::Refused, kOneOForm},
        {{"a.txt", "/O"}, "/S", nuko::Options::Go, ""},
        {{"a.txt"}, "/O-", nuko::Options::Go, ""},
        {{"a.txt", "/I"}, "/O-", nuko::Options::Go, ""},
        {{"a.txt", "/I", "/O"}, "/O-", nuko::Options::Go, ""},
        // An invalid form is not counted; its own message ends the run first.
        {{"a.txt", "/O", "/O:"}, std::nullopt, nuko::Options::Refused, invalidOption("/O:")},
        // The rule is applied once both sources are done.
        {{"a.txt", "/O", "/O"}, "/Z", nuko::Options::Refused, invalidEnvOption("/Z")},
    };
    for (const OFormCase& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args) + " env " + c.env.value_or("(none)"));
        EXPECT_EQ(parse(c.args, c.env), c.result);
        EXPECT_EQ(out_, c.output);
    }
}

// ---------------------------------------------------------------------------------------------
// Extended-attribute mode
// ---------------------------------------------------------------------------------------------

struct EaCase {
    std::vector<std::string> args;
    // The number of names stored, or -1 when a bare /EA was given and there is no list of names.
    short count;
};

// A bare /EA wins whatever the order: both "/EA:x /EA" and "/EA /EA:x" end at -1. "/EAX" is
// accepted and has the same effect as /EA.
TEST_F(ParseOptions, EaOptionsSwitchToEaModeAndTexts) {
    const EaCase cases[] = {
        {{"a.txt", "/EA"}, -1},          {{"a.txt", "/ea"}, -1},           {{"a.txt", "/EAX"}, -1},
        {{"a.txt", "/EA:.LONGNAME"}, 1}, {{"a.txt", "/ea:x", "/EA:y"}, 2}, {{"a.txt", "/EA:x", "/EA"}, -1},
        {{"a.txt", "/EA", "/EA:x"}, -1},
    };
    for (const EaCase& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        ASSERT_EQ(parse(c.args), nuko::Options::Go);
        EXPECT_EQ(out_, "");
        EXPECT_EQ(settings.eaNames.count, c.count);
        // The list pointer is null in exactly the -1 rows, so the list that "/EA:x" began must be
        // gone once "/EA" follows it.
        EXPECT_EQ(settings.eaNames.entries == nullptr, c.count == -1);
        EXPECT_STREQ(settings.filePrompt, nuko::kFilePromptEa);
        EXPECT_STREQ(settings.summaryFormat, nuko::kSummaryEa);
    }
}

TEST_F(ParseOptions, EmptyEaNameIsInvalidAndLeavesTheDeleteTexts) {
    ASSERT_EQ(parse({"a.txt", "/EA:"}), nuko::Options::Refused);
    EXPECT_EQ(out_, invalidOption("/EA:"));
    // The count stays at 0, neither the -1 of a bare /EA nor a stored name, and the prompt below
    // is still that for deleting files. The empty name is refused before the switch to EA mode.
    EXPECT_EQ(settings.eaNames.count, 0);
    EXPECT_STREQ(settings.filePrompt, nuko::kFilePromptDelete);
}

TEST_F(ParseOptions, EaNameListStoresTheFirstSixteen) {
    std::vector<std::string> args{"a.txt"};
    // N0 to N16 are seventeen names. The parse still returns Go and prints nothing, and the count
    // stops at 16.
    for (int i = 0; i < 17; ++i) args.push_back("/EA:N" + std::to_string(i));
    ASSERT_EQ(parse(args), nuko::Options::Go);
    EXPECT_EQ(out_, "");
    EXPECT_EQ(settings.eaNames.count, 16);
}

// ---------------------------------------------------------------------------------------------
// Values handed to the selection tests, and what their codes lead to
// ---------------------------------------------------------------------------------------------

TEST_F(ParseOptions, ValueParserCodesGiveTheirMessages) {
    const std::string longName(256, 'p');
    // Two kinds of refusal appear. A value that cannot be read, such as the month in 2001-13, gets
    // the general message with the whole option word. One that is read but not allowed, such as
    // the year 1979, gets an "ERROR:" line of its own without kTypeNuko.
    const OutputCase cases[] = {
        {{"a.txt", "/A:"}, nuko::Options::Refused, invalidOption("/A:")},
        {{"a.txt", "/a:Some Text"}, nuko::Options::Go, ""},
        {{"a.txt", "/B:"}, nuko::Options::Refused, invalidOption("/B:")},
        {{"a.txt", "/B:ge12x"}, nuko::Options::Refused, invalidOption("/B:ge12x")},
        {{"a.txt", "/b:ge100"}, nuko::Options::Go, ""},
        {{"a.txt", "/T:2001-13"}, nuko::Options::Refused, invalidOption("/T:2001-13")},
        {{"a.txt", "/T:1979"},
         nuko::Options::Refused,
         "ERROR: the specified year is out of range (must be within 1980 and 2107)\n"},
        {{"a.txt", "/t:ne2001-12-31"}, nuko::Options::Go, ""},
        {{"a.txt", "/U:"}, nuko::Options::Refused, invalidOption("/U:")},
        {{"a.txt", "/U:.txt"}, nuko::Options::Refused, invalidOption("/U:.txt")},
        {{"a.txt", "/U:sub\\x.txt"},
         nuko::Options::Refused,
         "ERROR: exclude file sub\\x.txt contains drive or path information\n"},
        {{"a.txt", "/U:C:x.txt"},
         nuko::Options::Refused,
         "ERROR: exclude file C:x.txt contains drive or path information\n"},
        {{"a.txt", "/U:" + longName}, nuko::Options::Refused, "ERROR: path or filename too long: " + longName + "\n"},
        {{"a.txt", "/u:*.BAK"}, nuko::Options::Go, ""},
    };
    for (const OutputCase& c : cases) {
        SCOPED_TRACE(c.args[1].substr(0, 16));
        EXPECT_EQ(parse(c.args), c.result);
        EXPECT_EQ(out_, c.output);
    }
}

// A 17th condition ends the run, on the command line and in the environment alike; only a
// 17th EA name is dropped (one EA fewer removed deletes nothing).
TEST_F(ParseOptions, SeventeenthConditionEndsTheRun) {
    // Each row gives an option and the start of its value; the loop appends a two-digit number to
    // make distinct conditions, such as "/T:GE2010" and "/B:GT10".
    const struct {
        const char* prefix;
        const char* value;
        std::string output;
    } cases[] = {
        {"/U:", "x", "ERROR: cannot exclude more than 16 files from deletion\n"},
        {"/A:", "s", "ERROR: cannot use more than 16 search strings\n"},
        {"/T:", "GE20", "ERROR: cannot use more than 16 date conditions\n"},
        {"/B:", "GT", "ERROR: cannot use more than 16 size conditions\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.prefix);
        std::vector<std::string> args{"a.txt"};
        // 10 to 25 are sixteen values, all of two digits, so "/T:GE20" becomes a full year from
        // 2010 to 2025 and each condition is valid by itself.
        for (int i = 10; i < 26; ++i) args.push_back(c.prefix + std::string(c.value) + std::to_string(i));
        EXPECT_EQ(parse(args), nuko::Options::Go);
        EXPECT_EQ(out_, "");
        // Sixteen conditions are typed and the seventeenth, ending in 26, comes from the variable.
        // It is refused because both sources fill the same list. The lines after this repeat it
        // with all seventeen typed.
        EXPECT_EQ(parse(args, c.prefix + std::string(c.value) + "26"), nuko::Options::Refused);
        EXPECT_EQ(out_, c.output);
        args.push_back(c.prefix + std::string(c.value) + "26");
        EXPECT_EQ(parse(args), nuko::Options::Refused);
        EXPECT_EQ(out_, c.output);
    }
    // The contrast to the lists above: seventeen EA names still return Go.
    std::vector<std::string> eas{"a.txt"};
    for (int i = 0; i < 17; ++i) eas.push_back("/EA:N" + std::to_string(i));
    EXPECT_EQ(parse(eas), nuko::Options::Go);
    EXPECT_EQ(settings.eaNames.count, 16);
}

TEST_F(ParseOptions, ConditionsAreNeverCut) {
    // Both texts are one character over their limits, which differ: a search string may have 255
    // characters and an exclusion pattern 254.
    const std::string string(256, 's');
    const std::string pattern(255, 'p');
    EXPECT_EQ(parse({"a.txt", "/A:" + string}), nuko::Options::Refused);
    EXPECT_EQ(out_, "ERROR: search string longer than 255 characters: " + string + "\n");
    EXPECT_EQ(parse({"a.txt", "/U:" + pattern}), nuko::Options::Refused);
    EXPECT_EQ(out_, "ERROR: path or filename too long: " + pattern + "\n");
    // substr(1) drops one character from each, leaving 255 and 254, the longest that are accepted.
    EXPECT_EQ(parse({"a.txt", "/A:" + string.substr(1), "/U:" + pattern.substr(1)}), nuko::Options::Go);
    EXPECT_EQ(out_, "");
}

TEST_F(ParseOptions, NoMemoryForAListEndsTheRun) {
    // The same search string is given once on the command line and once in the variable; both must
    // end in the same message, with no mention of the source.
    for (const auto& [args, env] :
         {std::pair<std::vector<std::string>, std::optional<std::string>>{{"a.txt", "/A:x"}, std::nullopt},
          {{"a.txt"}, "/A:x"}}) {
        // The failing allocation is picked by its size. The size is computed from the slot type
        // and the capacity, so the test still hits the list's block if either changes. TearDown
        // passes 0 to end it.
        LxTestFailAllocation(sizeof(nuko::TextSlot256) * nuko::kListCapacity);  // the list's block
        EXPECT_EQ(parse(args, env), nuko::Options::Refused);
        EXPECT_EQ(out_, "ERROR: not enough memory\n");
        // A list without storage must not claim an entry, or a later reader would follow a pointer
        // to nothing.
        EXPECT_EQ(settings.searchStrings.count, 0);
    }
}

// ---------------------------------------------------------------------------------------------
// NUKO-DEFAULT-OPTIONS
// ---------------------------------------------------------------------------------------------

TEST_F(ParseOptions, EnvironmentTokensAreSplitAtBlanksAndTabs) {
    // Blanks and tabs stand at both ends and in mixed runs between the words, so empty tokens
    // would show up as invalid options.
    ASSERT_EQ(parse({"a.txt"}, " \t/s\t\t/L  /a:x "), nuko::Options::Go);
    EXPECT_EQ(out_, "");
    EXPECT_EQ(settings.recurse, 1);
    EXPECT_EQ(settings.quiet, 1);
    EXPECT_EQ(settings.searchStrings.count, 1);
    EXPECT_STREQ(settings.searchStrings.entries[0].text, "x");

    // Neither value holds a token, so both must act like an unset variable. The flags at 0 also
    // show that /s and /L from the parse above did not carry over.
    for (const char* nothing : {"", " \t \t"}) {
        ASSERT_EQ(parse({"a.txt"}, nothing), nuko::Options::Go);
        EXPECT_EQ(out_, "");
        for (short Settings::*flag : kAllFlags) EXPECT_EQ(settings.*flag, 0);
    }
}

TEST_F(ParseOptions, EnvironmentValueIsCutAt300Characters) {
    // "/D" ends at the 300th character; the 301st would make it the invalid "/DX".
    const std::string value = "/S" + std::string(296, ' ') + "/DX";
    // 2 characters for "/S", 296 blanks and 3 for "/DX" make 301. The cut removes the X alone and
    // leaves a valid /D.
    ASSERT_EQ(value.size(), 301u);
    ASSERT_EQ(parse({"a.txt"}, value), nuko::Options::Go);
    // Too long a value is reported but does not refuse the run: what remains after the cut is
    // still applied.
    EXPECT_EQ(out_, "Setting for environment variable NUKO-DEFAULT-OPTIONS too long\n");
    EXPECT_EQ(settings.recurse, 1);
    EXPECT_EQ(settings.removeEmptyDirs, 1);

    // Exactly 300 characters are within the limit, so the message must not appear.
    const std::string exact = "/S" + std::string(296, ' ') + "/D";
    ASSERT_EQ(parse({"a.txt"}, exact), nuko::Options::Go);
    EXPECT_EQ(out_, "");
}

TEST_F(ParseOptions, EnvironmentErrorsGiveTheEnvironmentMessages) {
    // /I and /? work on the command line but are invalid words in the variable. Errors about a
    // value, such as the year or the exclude file, read the same as for a typed option and do not
    // name the variable.
    const OFormCase cases[] = {
        {{"a.txt"}, "/I", nuko::Options::Refused, invalidEnvOption("/I")},
        {{"a.txt"}, "/S /?", nuko::Options::Refused, invalidEnvOption("/?")},
        {{"a.txt"}, "/S b.txt", nuko::Options::Refused, invalidEnvOption("b.txt")},
        {{"a.txt"}, "/O:", nuko::Options::Refused, invalidEnvOption("/O:")},
        {{"a.txt"},
         "/T:1900",
         nuko::Options::Refused,
         "ERROR: the specified year is out of range (must be within 1980 and 2107)\n"},
        {{"a.txt"}, "/U:x\\y", nuko::Options::Refused, "ERROR: exclude file x\\y contains drive or path information\n"},
        // A bad command line is reported alone: the environment is not read after it.
        {{"a.txt", "/Z"}, "/Q /W", nuko::Options::Refused, invalidOption("/Z")},
        {{"a.txt", "/I"}, "/W", nuko::Options::Go, ""},
    };
    for (const OFormCase& c : cases) {
        // Dereferenced without a check, so each row of this table must have an environment value.
        SCOPED_TRACE(*c.env);
        EXPECT_EQ(parse(c.args, c.env), c.result);
        EXPECT_EQ(out_, c.output);
    }
}

TEST_F(ParseOptions, EnvironmentEntriesFollowTheCommandLineInTheSameLists) {
    std::vector<std::string> args{"a.txt"};
    // c0 to c9 take entries 0 to 9, then e0 to e5 from the variable take 10 to 15, which fills the
    // list to 16. Entries 9 and 10 are checked because the two sources meet there.
    for (int i = 0; i < 10; ++i) args.push_back("/U:c" + std::to_string(i));
    std::string env;
    for (int i = 0; i < 6; ++i) env += " /U:e" + std::to_string(i);

    ASSERT_EQ(parse(args, env), nuko::Options::Go);
    EXPECT_EQ(settings.excludePatterns.count, 16);
    EXPECT_STREQ(settings.excludePatterns.entries[9].text, "c9");
    EXPECT_STREQ(settings.excludePatterns.entries[10].text, "e0");

    // e6 would be the seventeenth pattern, though the variable alone holds just seven.
    EXPECT_EQ(parse(args, env + " /U:e6"), nuko::Options::Refused);
    EXPECT_EQ(out_, "ERROR: cannot exclude more than 16 files from deletion\n");
}

// ---------------------------------------------------------------------------------------------
// A Linux path where an option is expected
// ---------------------------------------------------------------------------------------------

struct LinuxPathCase {
    const char* what;
    std::vector<std::string> args;  // "@" stands for the temporary directory
    const char* drives;             // OS2_DRIVES, "@" again the directory; nullptr: unset
    nuko::Options result;
    std::string output;  // "@" the directory; "HELP" the help pages
};

// Puts the directory, whose name is known only at run time, in place of each "@" in a table text.
std::string fill(std::string text, const std::string& dir) {
    // The search goes on behind the inserted text, so an "@" inside the directory's own name is
    // not replaced again, which would otherwise never end.
    for (std::size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at + dir.size()))
        text.replace(at, 1, dir);
    return text;
}

// The middle line shows the path in its drive form, for instance G:/ for the directory itself when
// drive G: is that directory. The first and last lines are those of invalidOption().
std::string hinted(const std::string& word, const std::string& written) {
    return "Invalid command line option: " + word + "\n       (a Linux path: write it as " + written +
           ", or relative)\n" + kTypeNuko;
}

TEST_F(ParseOptions, ALinuxPathIsRefusedWithHowToWriteIt) {
    support::TempDir dir;
    support::writeFile(dir / "x.log", "x");
    support::writeFile(dir / "sub/y.log", "y");
    // The hint needs an existing path and a drive that holds it. With drives at /, the directory
    // and its sub, the innermost one is used, and "@//sub/./y.log" is tidied to E:/y.log. Without
    // a hint a first argument brings the help and EndRun, a later one the plain refusal.
    const LinuxPathCase cases[] = {
        {"first, C: is /", {"@/x.log"}, nullptr, nuko::Options::Refused, hinted("@/x.log", "C:@/x.log")},
        {"first, a directory", {"@/sub", "/S"}, nullptr, nuko::Options::Refused, hinted("@/sub", "C:@/sub")},
        {"first, its own drive", {"@/x.log"}, "D=@", nuko::Options::Refused, hinted("@/x.log", "D:/x.log")},
        {"the drive that holds it most closely",
         {"@//sub/./y.log"},
         "C=/;E=@/sub;F=@",
         nuko::Options::Refused,
         hinted("@//sub/./y.log", "E:/y.log")},
        {"the root of a drive", {"@"}, "G=@", nuko::Options::Refused, hinted("@", "G:/")},
        {"later", {"a.txt", "@/x.log"}, nullptr, nuko::Options::Refused, hinted("@/x.log", "C:@/x.log")},
        {"later, after an option",
         {"a.txt", "/N", "@/sub/y.log"},
         "H=@",
         nuko::Options::Refused,
         hinted("@/sub/y.log", "H:/sub/y.log")},
        // Nothing there, or no drive holds it: the refusal and the help as before.
        {"later, missing", {"a.txt", "@/none.log"}, nullptr, nuko::Options::Refused, invalidOption("@/none.log")},
        {"later, under no drive", {"a.txt", "@/x.log"}, "C=@/sub", nuko::Options::Refused, invalidOption("@/x.log")},
        {"first, missing", {"@/none.log"}, nullptr, nuko::Options::EndRun, "HELP"},
        {"first, under no drive", {"@/x.log"}, "C=@/sub", nuko::Options::EndRun, "HELP"},
    };
    for (const LinuxPathCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> args;
        for (const std::string& a : c.args) args.push_back(fill(a, dir.path()));
        // With OS2_DRIVES unset the expected drive is C: standing for /, so the hint is "C:" and
        // the full path. The variable is removed again after the call so that it does not affect
        // other rows or tests.
        if (c.drives != nullptr)
            ::setenv("OS2_DRIVES", fill(c.drives, dir.path()).c_str(), 1);
        else
            ::unsetenv("OS2_DRIVES");
        EXPECT_EQ(parse(args), c.result);
        ::unsetenv("OS2_DRIVES");
        // Just the start of the help pages is compared, so their text can change without touching
        // this table. These rows return EndRun and skip the checks below.
        if (c.output == "HELP") {
            EXPECT_EQ(out_.rfind("\nNUKO V.1.08\n", 0), 0u) << out_.substr(0, 200);
            continue;
        }
        EXPECT_EQ(out_, fill(c.output, dir.path()));
        // The outcome kept for the rest of the run must agree with the returned value; the rows
        // that get this far are refusals.
        EXPECT_EQ(nuko::runOutcome.refused, c.result == nuko::Options::Refused);
    }
}

// An option word keeps its meaning, and the environment's tokens are no typed paths.
TEST_F(ParseOptions, OptionWordsAndEnvironmentTokensGetNoHint) {
    support::TempDir dir;
    support::writeFile(dir / "x.log", "x");
    // The file exists, and typed as an argument its path would get the hint. As a token of the
    // variable it gets the plain environment message.
    EXPECT_EQ(parse({"a.txt"}, dir / "x.log"), nuko::Options::Refused);
    EXPECT_EQ(out_, invalidEnvOption(dir / "x.log"));
    // "/?" begins with a slash like a Linux path but is an option word, so it brings the help and
    // no hint.
    EXPECT_EQ(parse({"/?"}), nuko::Options::EndRun);
    EXPECT_EQ(out_.rfind("\nNUKO V.1.08\n", 0), 0u);
}

}  // namespace
