// Names in every language: wildcards count UTF-8 characters, letter case is ignored for every
// letter that has a case (where no name is spelled as typed), and the limits still count bytes.
#include "core.h"

#include <string>
#include <vector>

namespace {

using core::summary;

// Repeats a whole string, which std::string(count, char) cannot do for a letter of two bytes: 125
// times é gives 125 characters in 250 bytes. A count of zero or less gives an empty string.
std::string times(int count, const std::string& text) {
    std::string out;
    for (int i = 0; i < count; ++i) out += text;
    return out;
}

// The rows below expect the name after it in two forms: a component that is too long comes back as
// typed, a path that is too long comes back in full, from the drive on.
const std::string kTooLong = "ERROR: path or filename too long: ";

// One run of NUKO. The files expected to go have no list of their own: out names them, and kept
// holds those that must survive.
struct Row {
    const char* what;
    std::string cwd;                 // below the drive's root
    std::vector<std::string> files;  // made in cwd
    std::vector<std::string> args;   // before /N
    // Compared as a whole, so the Greek row, with two names that both match, also fixes their
    // order: that of the arguments.
    std::string out;                 // the whole output
    std::vector<std::string> kept;   // still there afterwards
};

// Many rows put a near miss beside the name that is meant, so that too wide a match shows:
// caf?.txt must take café.txt, where ? covers two bytes, but not cafée.txt, which has one
// character more.
TEST(Languages, NamesMatchByCharactersAndLetterCase) {
    // Both cases of the letter take two bytes, so changing the case keeps the length. With .txt
    // this is 250 + 4 = 254 bytes, and in the root, after C:\, the path has 257, so neither limit
    // is reached.
    const std::string e125 = times(125, "\xC3\xA9");  // é: 250 bytes, 125 characters
    const std::string E125 = times(125, "\xC3\x89");  // É
    const std::string e124 = times(124, "\xC3\xA9");
    const std::string E124 = times(124, "\xC3\x89");
    // Run from the root, this path has 3 + 256 = 259 bytes and would still fit, so the component's
    // limit alone refuses it. Its row makes no file, as Linux file systems commonly end a name at
    // 255 bytes.
    const std::string e128 = times(128, "\xC3\xA9");
    // Where the letter b follows \xFF the literal is split in two, since a hex escape takes in
    // every hex digit after it and would swallow the b.
    const Row rows[] = {
        {"a capital umlaut typed small",
         "WORK",
         {"Ärger.txt", "ärger.txt.bak"},
         {"ärger.txt"},
         "Ärger.txt\n" + summary(1, 0),
         {"ärger.txt.bak"}},
        {"? is one character, two bytes here",
         "WORK",
         {"café.txt", "cafe.txt.bak", "cafée.txt"},
         {"caf?.txt"},
         "café.txt\n" + summary(1, 0),
         {"cafe.txt.bak", "cafée.txt"}},
        {"an ASCII extension typed in capitals",
         "WORK",
         {"ñandú.txt", "ñandú.doc"},
         {"*.TXT"},
         "ñandú.txt\n" + summary(1, 0),
         {"ñandú.doc"}},
        {"an exclusion edit copies whole characters",
         "WORK",
         {"résumé.doc", "notes.doc"},
         {"*.doc", "/U:r?sum?.doc"},
         "notes.doc\n" + summary(1, 0),
         {"résumé.doc"}},
        {"a byte that is no UTF-8 is matched by *",
         "WORK",
         {"x\xFF.dat", "y\xFF.dat"},
         {"x*.dat"},
         "x\xFF.dat\n" + summary(1, 0),
         {"y\xFF.dat"}},
        {"a byte that is no UTF-8 is matched by ?",
         "WORK",
         {"a\xFF"
          "b.dat",
          "ab.dat"},
         {"a?b.dat"},
         "a\xFF"
         "b.dat\n" +
             summary(1, 0),
         {"ab.dat"}},
        {"a byte that is no UTF-8 is itself, never the letter ÿ",
         "WORK",
         {"Ÿ.dat"},
         {"\xFF.dat", "ÿ.DAT"},
         "Ÿ.dat\n" + summary(1, 0),
         {}},
        {"Greek in capitals, final sigma and accent too",
         "WORK",
         {"οδός.txt", "ωμέγα.txt"},
         {"ΟΔΌΣ.TXT", "ΩΜΈΓΑ.*"},
         "οδός.txt\nωμέγα.txt\n" + summary(2, 0),
         {}},
        {"Cyrillic in capitals",
         "WORK",
         {"журнал.log", "журнал.bak"},
         {"ЖУРНАЛ.LOG"},
         "журнал.log\n" + summary(1, 0),
         {"журнал.bak"}},
        {"ß is not ss, but the capital ẞ is ß",
         "WORK",
         {"STRASSE.TXT", "strasse.doc", "STRAẞE.DAT"},
         {"straße.txt", "STRAß?.doc", "straße.dat"},
         "STRAẞE.DAT\n" + summary(1, 0),
         {"STRASSE.TXT", "strasse.doc"}},
        {"no Turkish rule: I is the capital of i, never of dotless ı",
         "WORK",
         {"ılık.txt", "ilik.txt"},
         {"ILIK.TXT"},
         "ilik.txt\n" + summary(1, 0),
         {"ılık.txt"}},
        {"KELVIN SIGN is a k, also in a directory's name",
         "WORK",
         {"\xE2\x84\xAA/f.txt"},
         {"k\\F.TXT"},
         "k\\f.txt\n" + summary(1, 0),
         {}},
        {"the name spelled as typed wins over the ones in another case",
         "WORK",
         {"ärger.txt", "Ärger.txt", "ÄRGER.TXT"},
         {"ärger.txt"},
         "ärger.txt\n" + summary(1, 0),
         {"Ärger.txt", "ÄRGER.TXT"}},
        {"several other spellings beyond ASCII and none as typed: ambiguous",
         "WORK",
         {"Ärger.txt", "ÄRGER.TXT"},
         {"ärger.txt"},
         "ERROR: ärger.txt is ambiguous: several names differ from it only in letter case\n",
         {"Ärger.txt", "ÄRGER.TXT"}},
        {"KELVIN SIGN and k are two spellings of K",
         "WORK",
         {"\xE2\x84\xAA", "k"},
         {"K"},
         "ERROR: K is ambiguous: several names differ from it only in letter case\n",
         {"\xE2\x84\xAA", "k"}},
        {"a component of 254 bytes fits, in another case",
         "",
         {e125 + ".txt"},
         {E125 + ".TXT"},
         e125 + ".txt\n" + summary(1, 0),
         {}},
        {"256 bytes are too long for a component, though 128 characters", "", {}, {e128}, kTooLong + e128 + "\n", {}},
        {"a path of 260 bytes is too long, though far fewer characters",
         "WORK",
         {e124 + ".txt"},
         {E124 + ".TXT"},
         kTooLong + "C:\\WORK\\" + E124 + ".TXT\n",
         {e124 + ".txt"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // A new drive for each row, since a spelling left by one row could make a name ambiguous
        // in the next.
        core::Drive drive;
        const std::string here = row.cwd.empty() ? "" : row.cwd + "/";
        for (const std::string& name : row.files) drive.file(here + name);
        EXPECT_EQ(drive.nuko(row.args, row.cwd).out, row.out);
        // The ambiguous rows list every file they made, which shows that the error line came
        // without a deletion.
        for (const std::string& name : row.kept) EXPECT_TRUE(drive.exists(here + name)) << name;
    }
}

}  // namespace
