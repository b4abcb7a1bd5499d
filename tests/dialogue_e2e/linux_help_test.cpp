// The help of --help, as a Linux user reads it: one screenful to standard output, no key to
// press on a terminal, the same bytes in a pipe, and every option of the programs named in a
// line of its own with its forms. nuko alone, /? and a first /option keep the four pages.
#include "support/harness.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using support::TempDir;

constexpr std::size_t kMaxLines = 80;
constexpr std::size_t kMaxColumns = 79;

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The forms an option line names: what stands before the description (the first run of two
// blanks), taken apart at ", ". An option line begins with two blanks and "/", "+", "-".
std::set<std::string> formsNamed(const std::string& help) {
    std::set<std::string> forms;
    for (const std::string& line : linesOf(help)) {
        if (line.size() < 3 || line.rfind("  ", 0) != 0 || std::string("/+-").find(line[2]) == std::string::npos)
            continue;
        const std::string named = line.substr(2, line.find("  ", 2) - 2);
        for (std::size_t at = 0; at <= named.size();) {
            const std::size_t comma = named.find(", ", at);
            forms.insert(named.substr(at, comma - at));
            if (comma == std::string::npos) break;
            at = comma + 2;
        }
    }
    return forms;
}

struct HelpCase {
    const char* what;
    std::string program;
    std::vector<std::string> args;
    std::set<std::string> forms;         // every option and long option, as the help names them
    std::vector<std::string> mentioned;  // environment variables, exit statuses, the manual page
};
void PrintTo(const HelpCase& c, std::ostream* os) { *os << c.what; }

const std::set<std::string> kNukoForms = {"/S",
                                          "/D",
                                          "/N",
                                          "/P",
                                          "/Q",
                                          "/L",
                                          "/R",
                                          "/X",
                                          "/Y",
                                          "/F",
                                          "/I",
                                          "/0",
                                          "/A:TEXT",
                                          "/B:[OP]SIZE[K|M|G|T]",
                                          "/T:[OP]YYYY[-MM[-DD[-HH[-MM]]]]",
                                          "/T:[OP]-N{D|H|W}",
                                          "/U:MASK",
                                          "/O",
                                          "/O:PATTERN",
                                          "/O+",
                                          "/O+:PATTERN",
                                          "/O-",
                                          "/O-:BYTES",
                                          "/EA",
                                          "/EA:NAME",
                                          "/?",
                                          "--dry-run",
                                          "--files0-from=FILE",
                                          "--help",
                                          "--version",
                                          "--"};
const std::vector<std::string> kNukoMentions = {"NUKO-DEFAULT-OPTIONS",
                                                "DELDIR",
                                                "OS2_DRIVES",
                                                "NUKO_THREADS",
                                                "TZ",
                                                "Exit status: 0 ",
                                                " 1 ",
                                                " 2 ",
                                                " 130 ",
                                                "141 ",
                                                "man nuko"};
const std::set<std::string> kVeldrixForms = {"+R", "-R", "+H", "-H",     "+S",        "-S",
                                             "+A", "-A", "/?", "--help", "--version", "--"};
const std::vector<std::string> kVeldrixMentions = {"OS2_DRIVES", "Exit status: 0 ", " 1 ", " 2 ", "man veldrix"};

class LinuxHelp : public ::testing::TestWithParam<HelpCase> {
protected:
    support::RunOptions onDrive() const {
        support::RunOptions options;
        options.cwd = drive.path();
        options.env = {{"OS2_DRIVES", "C=" + drive.path()}};
        return options;
    }
    TempDir drive;
};

TEST_P(LinuxHelp, OneScreenfulNamingEveryOptionAndNoKeyToPress) {
    const HelpCase& c = GetParam();
    support::writeFile(drive / "a.txt", "a");
    const support::RunResult piped = support::run(c.program, c.args, onDrive());
    EXPECT_EQ(piped.status, 0);
    EXPECT_EQ(piped.err, "");
    const std::string& help = piped.out;
    EXPECT_EQ(help.rfind("Usage: ", 0), 0u) << help;
    EXPECT_EQ(help.find('\r'), std::string::npos);
    EXPECT_EQ(help.find("Press any key"), std::string::npos);
    EXPECT_EQ(help.find("SET NUKO"), std::string::npos);  // OS/2's command interpreter
    const std::vector<std::string> lines = linesOf(help);
    EXPECT_LE(lines.size(), kMaxLines);
    for (const std::string& line : lines) EXPECT_LE(line.size(), kMaxColumns) << line;
    EXPECT_EQ(formsNamed(help), c.forms);
    for (const std::string& word : c.mentioned) EXPECT_NE(help.find(word), std::string::npos) << word;
    EXPECT_TRUE(support::exists(drive / "a.txt"));

    // On a terminal the same text comes at once, and the program ends without a key.
    support::Pty pty(c.program, c.args, onDrive());
    EXPECT_EQ(pty.wait(10000), 0) << pty.output();
    EXPECT_EQ(pty.output(), support::crlf(help));
}

INSTANTIATE_TEST_SUITE_P(
    Programs, LinuxHelp,
    ::testing::Values(
        HelpCase{"NukoAlone", support::kNuko, {"--help"}, kNukoForms, kNukoMentions},
        HelpCase{"NukoAfterAName", support::kNuko, {"a.txt", "--help", "/N"}, kNukoForms, kNukoMentions},
        HelpCase{"NukoBeforeAName", support::kNuko, {"--help", "a.txt"}, kNukoForms, kNukoMentions},
        HelpCase{"Veldrix", VELDRIX_BINARY, {"--help"}, kVeldrixForms, kVeldrixMentions},
        HelpCase{
            "VeldrixAfterTheDirectory", VELDRIX_BINARY, {"+H", "C:\\", "--help"}, kVeldrixForms, kVeldrixMentions}),
    [](const auto& info) { return std::string(info.param.what); });

}  // namespace
