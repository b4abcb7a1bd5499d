// DosEditName at meta level 1: the name a pattern makes of a name, and its failures.
#include <gtest/gtest.h>

#include "platform/os2.h"

#include <string>
#include <vector>

namespace {

struct EditRow {
    const char* pattern;
    std::string name;
    std::string edited;
};

std::string edit(const char* pattern, const std::string& name, ULONG size, APIRET& rc) {
    BYTE target[512] = {};
    rc = DosEditName(1, name.c_str(), pattern, target, size);
    return reinterpret_cast<const char*>(target);
}

TEST(EditName, PatternsMakeNames) {
    const std::vector<EditRow> rows = {
        // The exclusion test keeps a file whose edited name is its own name, case aside.
        {"README.TXT", "readme.txt", "README.TXT"},
        {"README", "README.TXT", "README"},
        {"*.BAK", "Notes.bak", "Notes.BAK"},
        {"*.BAK", "Notes.txt", "Notes.BAK"},
        {"*.BAK", "Notes.bak1", "Notes.BAK"},
        {"*", "any name", "any name"},
        {"DATA?.DAT", "data7.dat", "DATA7.DAT"},
        {"DATA?.DAT", "file7.dat", "DATA7.DAT"},
        {"TMP*", "tmp0001", "TMP0001"},
        // Several periods: "*" runs to the last place of the character that follows it.
        {"*.TXT", "a.b.txt", "a.b.TXT"},
        {"*.*", "a.b.c", "a.b.c"},
        {"A.*", "a.b.c", "A.b.c"},
        {"?.?", "a.b.c", "a.b"},
        {"*", "a.b.c.", "a.b.c."},
        {"*.*", "foo.", "foo."},
        // "*" before a character that occurs more than once, or not at all.
        {"*A", "banana", "bananA"},
        {"*N*", "banana", "banaNa"},
        {"*x", "abc", "abcx"},
        {"*?", "abc", "abc"},
        // "?" facing a period or the end copies nothing and stays.
        {"DATA?.DAT", "data.dat", "DATA.DAT"},
        {"???", "ab", "ab"},
        {"?.?", ".x", ".x"},
        // A name without a period against a pattern with one: a period the pattern adds stays
        // only when something follows it.
        {"*.*", "README", "README"},
        {"*.BAK", "README", "README.BAK"},
        {"foo.", "foo", "foo"},
        {"*.", "foo", "foo"},
        {"*.", "foo.bar", "foo."},
        // A period of the pattern lines up with the name's next period; other characters never
        // take the place of the name's period.
        {"NEW.*", "old.c", "NEW.c"},
        {"XY.*", "a.c", "XY.c"},
        {"X.*", "foo.tar.gz", "X.tar.gz"},
        {"AB", "a.c", "AB"},
        {"", "name", ""},
        {"*", "", ""},
        // Whole characters: a UTF-8 code point, or a byte that is not part of valid UTF-8.
        {"r?sum?.doc", "r\xC3\xA9sum\xC3\xA9.doc", "r\xC3\xA9sum\xC3\xA9.doc"},
        {"???",
         "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E"
         "x",
         "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E"},
        {"X?", "\xC3\xA9\xC3\xA9", "X\xC3\xA9"},  // a literal takes the place of a whole é
        {"\xC3\x89*", "ab",
         "\xC3\x89"
         "b"},
        {"*.TXT",
         "\xC3\xB1"
         "and\xC3\xBA.txt",
         "\xC3\xB1"
         "and\xC3\xBA.TXT"},
        {"*\xC3\xA9.txt", "caf\xC3\xA9\xC3\xA9.txt", "caf\xC3\xA9\xC3\xA9.txt"},
        {"*\xA9", "caf\xC3\xA9", "caf\xC3\xA9\xA9"},  // a stray byte is never found inside é
        {"a?b",
         "a\xFF"
         "b",
         "a\xFF"
         "b"},
        {"?\xFF",
         "\xC3"
         "a",
         "\xC3\xFF"},
    };
    for (const EditRow& row : rows) {
        SCOPED_TRACE(std::string(row.pattern) + " on " + row.name);
        APIRET rc = 1;
        EXPECT_EQ(edit(row.pattern, row.name, 260, rc), row.edited);
        EXPECT_EQ(rc, NO_ERROR);
    }
}

TEST(EditName, AResultThatDoesNotFitFails) {
    struct FailRow {
        const char* what;
        const char* pattern;
        std::string name;
        ULONG size;
        APIRET rc;
    };
    const std::vector<FailRow> rows = {
        {"259 characters fit", "*", std::string(259, 'n'), 260, NO_ERROR},
        {"the limit counts bytes, not characters", "*", std::string(258, 'n') + "\xC3\xA9", 512,
         ERROR_FILENAME_EXCED_RANGE},
        {"260 characters are too long", "*", std::string(260, 'n'), 512, ERROR_FILENAME_EXCED_RANGE},
        {"a pattern that makes it too long", "*.XXXXXXXXXX", std::string(250, 'n'), 512, ERROR_FILENAME_EXCED_RANGE},
        {"the name and its zero fit exactly", "*", "abc", 4, NO_ERROR},
        {"no room for the zero", "*", "abc", 3, ERROR_BUFFER_OVERFLOW},
    };
    for (const FailRow& row : rows) {
        SCOPED_TRACE(row.what);
        APIRET rc = 0;
        std::string edited = edit(row.pattern, row.name, row.size, rc);
        EXPECT_EQ(rc, row.rc);
        if (row.rc != NO_ERROR) {
            EXPECT_EQ(edited, "") << "nothing is written on failure";
        }
    }
}

TEST(EditName, OnlyMetaLevelOneIsKnown) {
    BYTE target[260];
    EXPECT_EQ(DosEditName(0, "a", "*", target, sizeof target), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(DosEditName(2, "a", "*", target, sizeof target), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(DosEditName(1, nullptr, "*", target, sizeof target), ERROR_INVALID_PARAMETER);
}

}  // namespace
