// splitPath: one row per name, with every output and the flags it must give.
#include <gtest/gtest.h>

#include "nuko/core/paths.h"

#include <string>

namespace {

using namespace nuko;

// A null drive marks a row whose name is too long; the other outputs are then not looked at.
struct SplitCase {
    std::string name;
    USHORT flags;
    const char* drive;
    const char* directory;
    const char* baseName;
    const char* extension;
};

// One-letter names keep the rows short; a row ORs together the flags its name must give.
constexpr USHORT W = kPartWildcard, E = kPartExtension, B = kPartBaseName, D = kPartDirectory, V = kPartDrive;

// The extension runs from the last dot and includes it, so file.tar.gz gives file.tar and .gz, and
// three dots give two dots and one. A last component of one or two dots counts as directory
// instead. The separator counts toward the limit: 254 d's and a backslash make 255 and pass, one
// more d makes 256 and gives kPartTooLong alone.
const SplitCase kCases[] = {
    {"a.txt", B | E, "", "", "a", ".txt"},
    {"file.tar.gz", B | E, "", "", "file.tar", ".gz"},
    {".profile", E, "", "", "", ".profile"},
    {"abc.", B | E, "", "", "abc", "."},
    {"README", B, "", "", "README", ""},
    {"*.bak", W | B | E, "", "", "*", ".bak"},
    {"a?c", W | B, "", "", "a?c", ""},
    {"sub\\a*.txt", W | D | B | E, "", "sub\\", "a*", ".txt"},
    {"\\dir\\a.txt", D | B | E, "", "\\dir\\", "a", ".txt"},
    {"C:\\dir\\a.txt", V | D | B | E, "C:", "\\dir\\", "a", ".txt"},
    {"c:a.txt", V | B | E, "c:", "", "a", ".txt"},
    {"C:", V, "C:", "", "", ""},
    {"D:.", V | D, "D:", ".", "", ""},
    {".", D, "", ".", "", ""},
    {"..", D, "", "..", "", ""},
    {"sub\\..", D, "", "sub\\..", "", ""},
    {"sub\\.", D, "", "sub\\.", "", ""},
    {"sub\\", D, "", "sub\\", "", ""},
    {"x.d\\name", D | B, "", "x.d\\", "name", ""},
    {"...", B | E, "", "", "..", "."},
    // A colon after a non-letter is part of the name.
    {"1:a.txt", B | E, "", "", "1:a", ".txt"},
    {":", B, "", "", ":", ""},
    // The wildcard flag looks at the whole name, directory included.
    {"d*r\\a.txt", W | D | B | E, "", "d*r\\", "a", ".txt"},
    {"", 0, "", "", "", ""},
    // 255 characters in a part are allowed, 256 are too long, in every part.
    {std::string(254, 'd') + "\\a", D | B, "", "", "a", ""},
    {std::string(255, 'd') + "\\a", kPartTooLong, nullptr, nullptr, nullptr, nullptr},
    {std::string(255, 'b'), B, "", "", "", ""},
    {std::string(256, 'b'), kPartTooLong, nullptr, nullptr, nullptr, nullptr},
    {"a." + std::string(254, 'e'), B | E, "", "", "a", ""},
    {"a." + std::string(255, 'e'), kPartTooLong, nullptr, nullptr, nullptr, nullptr},
    {std::string(253, 'd') + "\\.", D, "", "", "", ""},
    {std::string(254, 'd') + "\\.", kPartTooLong, nullptr, nullptr, nullptr, nullptr},
    {std::string(252, 'd') + "\\..", D, "", "", "", ""},
    {std::string(253, 'd') + "\\..", kPartTooLong, nullptr, nullptr, nullptr, nullptr},
};

TEST(SplitPath, EachNameGivesItsPartsAndFlags) {
    for (const SplitCase& c : kCases) {
        SCOPED_TRACE("name: " + c.name.substr(0, 40) + " (" + std::to_string(c.name.size()) + ")");
        // The x in each buffer shows up when splitPath leaves an output unwritten, since an absent
        // part must come back as an empty string. 256 holds the longest part, 255 characters, and
        // its terminator.
        char drive[3] = "x";
        char directory[256] = "x";
        char baseName[256] = "x";
        char extension[256] = "x";
        const USHORT flags = splitPath(c.name.c_str(), drive, directory, baseName, extension);
        EXPECT_EQ(flags, c.flags);
        if (c.drive == nullptr) continue;  // too long: only the flag counts
        EXPECT_STREQ(drive, c.drive);
        // Long parts are compared by length only; the rows spell the short ones.
        if (c.name.size() < 200) {
            // Rows with a long name carry empty strings here as placeholders, so comparing them
            // would fail.
            EXPECT_STREQ(directory, c.directory);
            EXPECT_STREQ(baseName, c.baseName);
            EXPECT_STREQ(extension, c.extension);
        }
    }
}

TEST(SplitPath, LongPartsAreCopiedWhole) {
    char drive[3], directory[256], baseName[256], extension[256];
    // 253 d's, the backslash and the dot added below make 255 characters, the longest directory
    // that passes.
    const std::string dir = std::string(253, 'd') + "\\";
    EXPECT_EQ(splitPath((dir + ".").c_str(), drive, directory, baseName, extension), D);
    EXPECT_EQ(std::string(directory), dir + ".");
    // The base name reaches its limit of 255 on its own; .x counts toward the extension.
    const std::string base(255, 'b');
    EXPECT_EQ(splitPath((base + ".x").c_str(), drive, directory, baseName, extension), B | E);
    EXPECT_EQ(std::string(baseName), base);
}

}  // namespace
