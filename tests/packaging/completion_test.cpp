// The bash completions as a shell uses them: sourced into bash, each registered for its
// program, and asked what they offer for a line, in a directory with a few files. Both the
// files of the source tree and those `cmake --install` puts in place are asked.
#include <gtest/gtest.h>

#include "support/harness.h"

#include <unistd.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using support::TempDir;

const char* const kBash = "/bin/bash";

// What bash hands a completion function for the line (the cursor at its end), the function
// found as `complete -p` registered it, and what it offers, one a line.
constexpr char kAsk[] = R"sh(
for file in "$1"/nuko "$1"/veldrix; do source "$file" || exit 1; done
COMP_LINE=$2
COMP_POINT=${#COMP_LINE}
read -ra COMP_WORDS <<<"$COMP_LINE"
[[ $COMP_LINE == *' ' ]] && COMP_WORDS+=('')
COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
registered=$(complete -p "${COMP_WORDS[0]}") || exit 1
function=${registered#*-F }
function=${function%% *}
"$function" "${COMP_WORDS[0]}" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
printf '%s\n' "${COMPREPLY[@]}"
)sh";

using Offered = std::set<std::string>;

const Offered kAllOptions = {"/S", "/N", "/D", "/R", "/0", "/F",  "/P",  "/O",  "/O:", "/O+",  "/O+:", "/O-", "/O-:",
                             "/Q", "/I", "/L", "/Y", "/X", "/A:", "/T:", "/B:", "/EA", "/EA:", "/U:",  "/?"};

struct CompletionCase {
    const char* line;
    Offered offered;
};

// After a name the options, with their value forms; the long options only among the names;
// file names otherwise.
const CompletionCase kCases[] = {
    {"nuko a.txt /", kAllOptions},
    {"nuko --d", {"--dry-run"}},
    {"nuko --", {"--dry-run", "--files0-from=", "--help", "--version", "--"}},
    {"nuko a.txt /a", {"/A:"}},
    {"nuko a.txt /o+", {"/O+", "/O+:"}},
    {"nuko a.txt /EA", {"/EA", "/EA:"}},
    {"nuko a.txt /A:", {}},  // the value follows
    {"nuko a.txt /S ", kAllOptions},
    {"nuko a.txt /S --d", {}},  // after an option, --dry-run is no long option
    {"nuko a.", {"a.txt"}},
    {"nuko x.bak ", {"a.txt", "sub"}},
    {"nuko @a", {"@a.txt"}},
    {"nuko --files0-from=a", {"a.txt"}},
    {"nuko -- --d", {}},  // after a bare --, names only
    {"veldrix +", {"+R", "+S", "+H", "+A"}},
    {"veldrix -", {"-R", "-S", "-H", "-A", "--help", "--version", "--"}},
    {"veldrix --h", {"--help"}},
    {"veldrix +h s", {"sub/"}},
};

class Completion : public ::testing::Test {
protected:
    void SetUp() override {
        if (::access(kBash, X_OK) != 0) GTEST_SKIP() << "no bash here to complete with";
        support::writeFile(here / "a.txt", "a");
        support::makeDir(here / "sub");
    }

    Offered offered(const std::string& directory, const std::string& line) {
        support::RunOptions options;
        options.cwd = here.path();
        const support::RunResult result = support::run(kBash, {"--norc", "-c", kAsk, "ask", directory, line}, options);
        EXPECT_EQ(result.status, 0) << line << ": " << result.err;
        EXPECT_EQ(result.err, "") << line;
        Offered words;
        std::istringstream lines(result.out);
        for (std::string word; std::getline(lines, word);)
            if (!word.empty()) words.insert(word);
        return words;
    }

    void expectEveryCase(const std::string& directory) {
        for (const CompletionCase& c : kCases) EXPECT_EQ(offered(directory, c.line), c.offered) << c.line;
    }

    TempDir here;
};

TEST_F(Completion, OffersOptionsLongOptionsAndFileNames) { expectEveryCase(SOURCE_DIR "/packaging/bash-completion"); }

TEST_F(Completion, TheInstalledFilesOfferTheSame) {
    if (::access(BUILD_DIR, W_OK) != 0) GTEST_SKIP() << "installing writes into the build directory: " << BUILD_DIR;
    TempDir prefix;
    const support::RunResult install = support::run(CMAKE_BINARY, {"--install", BUILD_DIR, "--prefix", prefix.path()});
    ASSERT_EQ(install.status, 0) << install.out << install.err;
    expectEveryCase(prefix / "share/bash-completion/completions");
}

}  // namespace
