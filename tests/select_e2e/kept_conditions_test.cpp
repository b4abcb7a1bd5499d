// A condition narrows what is deleted, so one that cannot be kept whole ends the run before
// anything is deleted: a 17th /A:, /T: or /B:, an /A: string over 255 characters, a /U:
// pattern over 254. Each row's file would be deleted if the condition were lost.
#include "files.h"

#include <string>
#include <vector>

namespace {

std::vector<std::string> sixteen(const std::string& option) {
    std::vector<std::string> args;
    for (int i = 10; i < 26; ++i) args.push_back(option + std::to_string(i));
    return args;
}

struct KeptCase {
    const char* what;
    std::string name;  // the one file, in the root of C:
    std::string content;
    std::vector<std::string> options;
    std::string out;
};

TEST(KeptConditions, AConditionThatCannotBeKeptEndsTheRunBeforeAnyDeletion) {
    std::string strings;
    for (int i = 10; i < 26; ++i) strings += "s" + std::to_string(i) + " ";
    std::string longText;
    for (int i = 0; longText.size() < 256; ++i) longText += std::to_string(i) + ",";
    longText.resize(256);
    const std::string longName(255, 'p');

    std::vector<KeptCase> cases = {
        {"17th /A:", "f.txt", strings, sixteen("/A:s"), "ERROR: cannot use more than 16 search strings\n"},
        {"17th /T:", "f.txt", "x", sixteen("/T:LT20"), "ERROR: cannot use more than 16 date conditions\n"},
        {"17th /B:", "f.txt", "x", sixteen("/B:LT10"), "ERROR: cannot use more than 16 size conditions\n"},
        {"/A: of 256",
         "f.txt",
         longText.substr(0, 255),
         {"/A:" + longText},
         "ERROR: search string longer than 255 characters: " + longText + "\n"},
        {"/U: of 255", longName, "x", {"/U:" + longName}, "ERROR: path or filename too long: " + longName + "\n"},
    };
    cases[0].options.push_back("/A:MISSING");
    cases[1].options.push_back("/T:LT1990");
    cases[2].options.push_back("/B:EQ0");
    for (const KeptCase& c : cases) {
        SCOPED_TRACE(c.what);
        support::TempDir drive;
        support::writeFile(drive / c.name, c.content);
        std::vector<std::string> args{"*"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back("/N");
        EXPECT_EQ(support::runOnDrive(support::kNuko, drive, args).out, c.out);
        EXPECT_TRUE(support::exists(drive / c.name));
        // From the environment just the same.
        support::RunOptions options;
        std::string env;
        for (const std::string& option : c.options) env += option + " ";
        if (env.size() <= 300) {
            options.env = {{"NUKO-DEFAULT-OPTIONS", env}};
            EXPECT_EQ(support::runOnDrive(support::kNuko, drive, {"*", "/N"}, "", options).out, c.out);
            EXPECT_TRUE(support::exists(drive / c.name));
        }
    }
}

}  // namespace
