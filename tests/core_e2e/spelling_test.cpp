// Names typed without wildcards on a file system that holds several spellings of one name:
// the entry spelled exactly so is the only one meant; one other spelling is meant when it is
// the only one; several make the name ambiguous, and nothing is deleted for it.
#include "core.h"

namespace {

using core::summary;

class Spelling : public core::OnDrive {};

std::string ambiguous(const std::string& shown) {
    return "ERROR: " + shown + " is ambiguous: several names differ from it only in letter case\n";
}

TEST_F(Spelling, ANameSpelledExactlyDeletesThatEntryAlone) {
    file("WORK/readme.txt");
    file("WORK/README.TXT");
    file("WORK/ReadMe.Txt");
    EXPECT_EQ(nuko({"readme.txt"}).out, "readme.txt\n" + summary(1, 0));
    EXPECT_FALSE(exists("WORK/readme.txt"));
    EXPECT_TRUE(exists("WORK/README.TXT"));
    EXPECT_TRUE(exists("WORK/ReadMe.Txt"));
}

TEST_F(Spelling, OneOtherSpellingIsMeantAsOnOs2) {
    file("WORK/README.TXT");
    file("WORK/sub/Notes.Txt");
    EXPECT_EQ(nuko({"readme.txt", "SUB\\notes.txt"}).out, "README.TXT\nSUB\\Notes.Txt\n" + summary(2, 0));
    EXPECT_FALSE(exists("WORK/README.TXT"));
    EXPECT_FALSE(exists("WORK/sub/Notes.Txt"));
}

TEST_F(Spelling, SeveralOtherSpellingsMakeTheNameAmbiguous) {
    struct Row {
        const char* what;
        std::vector<std::string> names;
        std::string out;
    };
    const Row rows[] = {
        {"file", {"readme.txt", "next.txt"}, ambiguous("readme.txt") + "next.txt\n" + summary(1, 0)},
        {"directory on the way", {"sub\\a.txt", "next.txt"}, ambiguous("sub\\a.txt") + "next.txt\n" + summary(1, 0)},
        {"directory named", {"data", "next.txt"}, ambiguous("data") + "next.txt\n" + summary(1, 0)},
        {"mask in it",
         {"sub\\*.txt", "C:\\WORK\\next.txt"},
         ambiguous("sub\\*.txt") + "C:\\WORK\\next.txt\n" + summary(1, 0)},
        {"long name", {"C:\\WORK\\longer-name.log"}, ambiguous("C:\\WORK\\longer-name.log")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        file("WORK/README.TXT");
        file("WORK/ReadMe.Txt");
        file("WORK/Sub/a.txt");
        file("WORK/SUB/a.txt");
        file("WORK/Data/x");
        file("WORK/DATA/x");
        file("WORK/Longer-Name.log");
        file("WORK/LONGER-NAME.LOG");
        file("WORK/next.txt");
        EXPECT_EQ(nuko(row.names).out, row.out);
        for (const char* kept : {"WORK/README.TXT", "WORK/ReadMe.Txt", "WORK/Sub/a.txt", "WORK/SUB/a.txt",
                                 "WORK/Data/x", "WORK/DATA/x", "WORK/Longer-Name.log", "WORK/LONGER-NAME.LOG"})
            EXPECT_TRUE(exists(kept)) << kept;
    }
}

TEST_F(Spelling, AWildcardMatchesEverySpelling) {
    file("WORK/a.txt");
    file("WORK/A.TXT");
    file("WORK/b.Txt");
    const std::string out = nuko({"*.txt"}).out;
    EXPECT_EQ(out.size(), std::string("A.TXT\na.txt\nb.Txt\n").size() + summary(3, 0).size()) << out;
    EXPECT_FALSE(exists("WORK/a.txt"));
    EXPECT_FALSE(exists("WORK/A.TXT"));
    EXPECT_FALSE(exists("WORK/b.Txt"));
}

// A question mark is a wildcard like the star: a name with only question marks is no name
// spelled exactly, and every entry it matches is deleted.
TEST_F(Spelling, QuestionMarksAloneMatchEveryEntry) {
    file("WORK/abc");
    file("WORK/adc");
    file("WORK/abcd");
    const std::string out = nuko({"a?c"}).out;
    EXPECT_TRUE(out == "abc\nadc\n" + summary(2, 0) || out == "adc\nabc\n" + summary(2, 0)) << out;
    EXPECT_FALSE(exists("WORK/abc"));
    EXPECT_FALSE(exists("WORK/adc"));
    EXPECT_TRUE(exists("WORK/abcd"));
}

// Under /S each directory is searched for the name: where it is spelled so, that entry alone;
// where several other spellings stand, none, with a line naming that directory's name.
TEST_F(Spelling, EachSubdirectoryChoosesByTheSameRule) {
    file("WORK/readme.txt");
    file("WORK/README.TXT");
    file("WORK/deep/README.TXT");
    file("WORK/deep/Readme.txt");
    file("WORK/deep/one/ReadMe.TXT");
    EXPECT_EQ(nuko({"readme.txt", "/S"}).out,
              "deep\\one\\ReadMe.TXT\n" + ambiguous("deep\\readme.txt") + "readme.txt\n" + summary(2, 0));
    EXPECT_TRUE(exists("WORK/README.TXT"));
    EXPECT_TRUE(exists("WORK/deep/README.TXT"));
    EXPECT_TRUE(exists("WORK/deep/Readme.txt"));
    EXPECT_FALSE(exists("WORK/deep/one/ReadMe.TXT"));
}

}  // namespace
