// The characters of names and their letter case: UTF-8 decoding, Unicode simple case folding,
// and the table that folding reads, made anew from the Unicode character database.
#include <gtest/gtest.h>

#include "platform/names/characters.h"
#include "support/harness.h"

#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace {

TEST(Characters, DecodingTable) {
    const struct {
        const char* text;
        char32_t value;
        std::size_t size;
    } cases[] = {
        {"a", U'a', 1},
        {"\xC3\xA9", U'é', 2},
        {"\xE2\x84\xAA", U'\u212A', 3},
        {"\xF0\x9F\x98\x80", U'\U0001F600', 4},
        {"\xF4\x8F\xBF\xBF", U'\U0010FFFF', 4},
        // Not part of valid UTF-8: the first byte is a character of its own.
        {"\xFF", lx::kStrayByte | 0xFF, 1},
        {"\xA9", lx::kStrayByte | 0xA9, 1},  // a continuation byte alone
        {"\xC3", lx::kStrayByte | 0xC3, 1},  // a lead byte at the end
        {"\xC3"
         "a",
         lx::kStrayByte | 0xC3, 1},  // a lead byte without its continuation
        {"\xE2\x84"
         "a",
         lx::kStrayByte | 0xE2, 1},
        {"\xC0\xAF", lx::kStrayByte | 0xC0, 1},          // overlong
        {"\xE0\x80\xAF", lx::kStrayByte | 0xE0, 1},      // overlong
        {"\xED\xA0\x80", lx::kStrayByte | 0xED, 1},      // a surrogate
        {"\xF4\x90\x80\x80", lx::kStrayByte | 0xF4, 1},  // beyond U+10FFFF
        {"\xF5\x80\x80\x80", lx::kStrayByte | 0xF5, 1},
    };
    for (const auto& c : cases) {
        const lx::Character character = lx::characterAt(c.text, 0);
        EXPECT_EQ(character.value, c.value) << c.text;
        EXPECT_EQ(character.size, c.size) << c.text;
    }
}

TEST(Characters, SimpleCaseFoldingTable) {
    const struct {
        char32_t from, to;
    } cases[] = {
        {U'A', U'a'},
        {U'z', U'z'},
        {U'@', U'@'},
        {U'[', U'['},
        {U'Ä', U'ä'},
        {U'É', U'é'},
        {U'Ω', U'ω'},
        {U'Ж', U'ж'},
        {U'ς', U'σ'},
        {U'ẞ', U'ß'},
        {U'ß', U'ß'},  // no full folding to "ss"
        {U'\u212A', U'k'},
        {U'ſ', U's'},  // KELVIN SIGN, LONG S
        {U'İ', U'İ'},
        {U'ı', U'ı'},  // no Turkish rules
        {U'Ÿ', U'ÿ'},
        {U'µ', U'μ'},
        {U'\U00010400', U'\U00010428'},  // Deseret, beyond the first plane
        {U'\U0001E900', U'\U0001E922'},  // Adlam, the last page with foldings
        {U'\U0001E922', U'\U0001E922'},
        {U'\U0010FFFF', U'\U0010FFFF'},
        {lx::kStrayByte | 0xC3, lx::kStrayByte | 0xC3},
    };
    for (const auto& c : cases) EXPECT_EQ(lx::foldCase(c.from), c.to) << std::hex << unsigned(c.from);
}

TEST(Characters, NamesEqualIgnoringCase) {
    const struct {
        const char* a;
        const char* b;
        bool equal;
    } cases[] = {
        {"readme.txt", "README.TXT", true},
        {"\xC3\xA4rger", "\xC3\x84RGER", true},
        {"kelvin",
         "\xE2\x84\xAA"
         "ELVIN",
         true},  // lengths in bytes differ
        {"stra\xC3\x9F"
         "e",
         "STRASSE", false},
        {"a\xFF", "A\xFF", true},
        {"a\xFF", "a\xC3\xBF", false},
        {"ab", "abc", false},
        {"", "", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(lx::equalIgnoringCase(c.a, c.b), c.equal) << c.a << " and " << c.b;
        EXPECT_EQ(lx::equalIgnoringCase(c.b, c.a), c.equal) << c.b << " and " << c.a;
    }
}

// Only these names may be looked up by trying the ASCII spellings of their letters.
TEST(Characters, SpellingsAreAsciiTable) {
    const struct {
        const char* name;
        bool ascii;
    } cases[] = {
        {"50907001.tmp", true}, {"ab1", true},    {"", true},
        {"k", false},           {"S.TXT", false},  // KELVIN SIGN and LONG S are other spellings
        {"\xC3\xA9", false},    {"a\xFF", false},
    };
    for (const auto& c : cases) EXPECT_EQ(lx::spellingsAreAscii(c.name), c.ascii) << c.name;
}

// The table the layer folds by is made from the Unicode character database: where the database
// is installed, every simple folding it lists is checked, and the generator must make exactly
// the table that is checked in.
class FoldTable : public ::testing::Test {
protected:
    void SetUp() override {
        std::ifstream in(CASE_FOLDING_TXT);
        if (!in) GTEST_SKIP() << "no " << CASE_FOLDING_TXT << " (Debian package unicode-data) to check the table with";
        std::getline(in, title_);
        std::ostringstream rest;
        rest << in.rdbuf();
        text_ = rest.str();
    }
    std::string title_;  // "# CaseFolding-15.0.0.txt"
    std::string text_;
};

std::string madeFrom() {
    const std::string table = support::readFile(FOLD_TABLE_SOURCE);
    const std::string key = "kFoldSource[] = \"";
    const std::size_t at = table.find(key);
    if (at == std::string::npos) return "";
    return table.substr(at + key.size(), table.find('"', at + key.size()) - at - key.size());
}

TEST_F(FoldTable, EveryCodePointFoldsAsTheDatabaseSays) {
    std::map<char32_t, char32_t> folds;
    std::istringstream lines(text_);
    for (std::string line; std::getline(lines, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string code, status, mapping;
        std::getline(fields, code, ';');
        std::getline(fields >> std::ws, status, ';');
        std::getline(fields >> std::ws, mapping, ';');
        if (status == "C" || status == "S")
            folds[char32_t(std::stoul(code, nullptr, 16))] = char32_t(std::stoul(mapping, nullptr, 16));
    }
    ASSERT_GT(folds.size(), 1000u);
    if (title_ != "# " + madeFrom())
        GTEST_SKIP() << "the table was made from " << madeFrom() << ", " << CASE_FOLDING_TXT << " is "
                     << title_.substr(2);
    int wrong = 0;
    for (char32_t c = 0; c <= 0x10FFFF && wrong < 10; ++c) {
        const auto found = folds.find(c);
        const char32_t expected = found == folds.end() ? c : found->second;
        if (lx::foldCase(c) != expected) {
            ++wrong;
            ADD_FAILURE() << std::hex << "U+" << unsigned(c) << " folds to " << unsigned(lx::foldCase(c)) << ", not "
                          << unsigned(expected);
        }
    }
}

TEST_F(FoldTable, TheGeneratorMakesTheCheckedInTable) {
    if (title_ != "# " + madeFrom()) {
        GTEST_SKIP() << "the checked-in table was made from " << madeFrom() << ", " << CASE_FOLDING_TXT << " is "
                     << title_.substr(2) << ": make it anew with `cmake --build build --target fold_table`";
    }
    support::TempDir dir;
    const support::RunResult made = support::run(MAKE_FOLD_TABLE_BINARY, {CASE_FOLDING_TXT, dir / "table.inc"});
    ASSERT_EQ(made.status, 0) << made.err;
    EXPECT_TRUE(support::readFile(dir / "table.inc") == support::readFile(FOLD_TABLE_SOURCE))
        << "platform/names/casefold_table.inc is not what the generator makes of " << CASE_FOLDING_TXT;
}

TEST(FoldTableGenerator, RefusesWhatIsNotCaseFoldingTxt) {
    support::TempDir dir;
    const struct {
        const char* what;
        const char* content;
    } cases[] = {
        {"an empty file", ""},
        {"a damaged entry", "# CaseFolding-15.0.0.txt\n0041; C\n"},
        {"a mapping of two code points under C", "# CaseFolding-15.0.0.txt\n0041; C; 0061 0062; # x\n"},
        {"no title line", "0041; C; 0061; # LATIN CAPITAL LETTER A\n"},
    };
    for (const auto& c : cases) {
        support::writeFile(dir / "in.txt", c.content);
        const support::RunResult made = support::run(MAKE_FOLD_TABLE_BINARY, {dir / "in.txt", dir / "out.inc"});
        EXPECT_EQ(made.status, 1) << c.what;
        EXPECT_FALSE(support::exists(dir / "out.inc")) << c.what;
    }
}

}  // namespace
