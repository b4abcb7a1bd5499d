// Names that are refused, names with format characters, and @ input lists: every bad name
// costs only itself, is printed literally, and never deletes anything else.
#include "core.h"

#include <sys/stat.h>

#include <random>
#include <string_view>

namespace {

using core::summary;

class Names : public core::OnDrive {};

const std::string kTooLong = "ERROR: path or filename too long: ";

TEST_F(Names, RefusedNamesCostOnlyThemselves) {
    struct Row {
        std::string name;
        std::string out;
    };
    const std::string longDir = std::string(250, 'd') + "\\";
    const std::string longMask = std::string(251, 'm') + ".txt";
    const std::string overLong = std::string(200, 'd') + "\\" + std::string(100, 'f');
    const Row rows[] = {
        {overLong, kTooLong + overLong + "\n"},
        {longDir + "a.txt", kTooLong + "C:\\WORK\\" + longDir + "\n"},
        {longMask, kTooLong + "C:\\WORK\\" + longMask + "\n"},
        {"Q:a.txt", "ERROR: cannot access drive Q:\n"},
        {"q:\\x\\a.txt", "ERROR: cannot access drive q:\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name.substr(0, 30));
        file("WORK/ok.txt");
        EXPECT_EQ(nuko({row.name, "ok.txt"}).out, row.out + "ok.txt\n" + summary(1, 0));
    }
}

TEST_F(Names, PercentSignsArePrintedLiterally) {
    file("WORK/100%.txt");
    file("WORK/%s%d.txt");
    const std::string longName = "%s%n" + std::string(200, 'x') + "\\" + std::string(60, 'x');
    EXPECT_EQ(nuko({"100%.txt", "%s%d.txt", longName}).out,
              "100%.txt\n%s%d.txt\n" + kTooLong + longName + "\n" + summary(2, 0));
}

// A list line is a name as typed: a forward slash separates directories.
TEST_F(Names, ListLinesAreTrimmedAndCommentsSkipped) {
    file("WORK/a.txt");
    file("WORK/sub/b.txt");
    file("WORK/b.txt");
    file("WORK/name with blank.txt");
    file("WORK/last.txt");
    file("WORK/semi;colon.txt");
    file("WORK/list.lst",
         "; a comment\n"
         "\n"
         "   \t \r\n"
         "  a.txt  \r\n"
         "\t ; an indented comment *\r\n"
         "sub/b.txt\n"
         "name with blank.txt\t\n"
         "semi;colon.txt\n"
         "last.txt");
    EXPECT_EQ(nuko({"@list.lst"}).out,
              "a.txt\nsub\\b.txt\nname with blank.txt\nsemi;colon.txt\nlast.txt\n" + summary(5, 0));
    EXPECT_TRUE(exists("WORK/b.txt"));
    EXPECT_TRUE(exists("WORK/list.lst"));
}

TEST_F(Names, ListsTakeThePlaceOfTheirArgument) {
    file("WORK/first.txt");
    file("WORK/one.txt");
    file("WORK/two.txt");
    file("WORK/last.txt");
    file("WORK/one.lst", "one.txt\n");
    file("WORK/two.lst", "two.txt\n");
    file("WORK/empty.lst", "; nothing\n\n");
    EXPECT_EQ(nuko({"first.txt", "@one.lst", "@missing.lst", "@empty.lst", "@two.lst", "last.txt"}).out,
              "first.txt\none.txt\nERROR: cannot open input file missing.lst\ntwo.txt\nlast.txt\n" + summary(4, 0));
}

// Only a regular file is a list: a directory, a device or a FIFO (which would block a reader
// for ever) is refused like a missing file.
TEST_F(Names, ListsThatCannotBeOpened) {
    dir("WORK/sub");
    ASSERT_EQ(mkfifo(at("WORK/fifo.lst").c_str(), 0600), 0);
    support::RunOptions options;
    options.env = {{"OS2_DRIVES", "C=" + root.path() + ";D=/dev"}};
    options.timeoutMs = 20000;
    const support::RunResult result =
        nuko({"@missing.lst", "@sub", "@\\nodir\\x.lst", "@fifo.lst", "@D:\\null"}, "WORK", options);
    EXPECT_EQ(result.out,
              "ERROR: cannot open input file missing.lst\n"
              "ERROR: cannot open input file sub\n"
              "ERROR: cannot open input file \\nodir\\x.lst\n"
              "ERROR: cannot open input file fifo.lst\n"
              "ERROR: cannot open input file D:\\null\n");
    EXPECT_EQ(result.status, 1);
}

TEST_F(Names, BadListLinesAreRefusedOneByOne) {
    file("WORK/ok.txt");
    file("WORK/x");
    const std::string overLong = std::string(260, 'x');
    const std::string huge(3 << 20, 'y');  // no line end at all
    file("WORK/bad.lst",
         "//server/x\n\\\\server\\share\\x\nC:\n  c: \n" + overLong + "\n  " + overLong + "  \nok.txt\n" + huge);
    EXPECT_EQ(nuko({"@bad.lst"}).out,
              "Sorry, no support for this kind of path: \\\\server\\x\n"
              "Sorry, no support for this kind of path: \\\\server\\share\\x\n"
              "ERROR: C: is not a valid filename\n"
              "ERROR: c: is not a valid filename\n" +
                  kTooLong + overLong + "\n" + kTooLong + overLong + "\n" + "ok.txt\n" + kTooLong + huge + "\n" +
                  summary(1, 0));
    EXPECT_TRUE(exists("WORK/x"));
}

// An over-long line is named whole, however long: its inner blanks and tabs kept, the blanks
// at its ends left out, its slashes shown as the backslashes a name has; a comment of any
// length is skipped whole.
TEST_F(Names, AnOverLongListLineIsNamedWhole) {
    file("WORK/after.txt");
    std::string line;
    for (int i = 0; line.size() < 5000; ++i) line += "part" + std::to_string(i) + (i % 7 == 0 ? " \t " : "/");
    line.resize(5000);
    line.back() = 'z';
    std::string shown = line;
    for (char& c : shown)
        if (c == '/') c = '\\';
    const std::string edge(251, 'e');  // a name as long as C:\WORK\ allows, blanks after it
    file("WORK/lines.lst", " \t" + line + " \t \t  \r\n;" + std::string(6000, 'c') + "\n" + edge +
                               std::string(300, ' ') + "\t\nafter.txt\n");
    EXPECT_EQ(nuko({"@lines.lst"}).out, kTooLong + shown + "\n" + "after.txt\n" + summary(1, 0));
    EXPECT_EQ(shown.size(), 5000u);
}

// Blanks after a long name, far more than a line keeps, do not make it too long.
TEST_F(Names, ALongLineWithTrailingBlanksStillFits) {
    const std::string name = std::string(247, 'n') + ".txt";
    file("WORK/" + name);
    file("WORK/long.lst", "   " + name + std::string(2000, ' ') + "\n");
    EXPECT_EQ(nuko({"@long.lst"}).out, name + "\n" + summary(1, 0));
}

TEST_F(Names, BinaryGarbageNeverCrashesOrDeletesWhatIsNotNamed) {
    std::mt19937 random(1234);
    std::string garbage;
    for (int i = 0; i < 200000; ++i) {
        char c = char(random() & 0xFF);
        // No wildcard, drive or directory: a garbage line can only name one file of its own.
        if (std::string_view("*?.:\\/").find(c) != std::string_view::npos) c = 'x';
        garbage += c;
    }
    file("WORK/garbage.lst", garbage);
    file("WORK/sentinel.keep");
    file("sentinel.keep");
    const support::RunResult result = nuko({"@garbage.lst", "/S", "/D"});
    // Lines refused as names are said during the work, and make it a failed run.
    EXPECT_EQ(result.status, result.out.find("ERROR:") != std::string::npos ? 1 : 0);
    EXPECT_EQ(result.err, "");
    EXPECT_TRUE(exists("WORK/sentinel.keep"));
    EXPECT_TRUE(exists("sentinel.keep"));
    EXPECT_TRUE(exists("WORK/garbage.lst"));
}

}  // namespace
