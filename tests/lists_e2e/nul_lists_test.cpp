// Lists of names separated by NUL bytes (--files0-from=FILE, as find -print0 writes them): each
// name is the very name find printed, never a mask, and nothing but the listed entries changes.
// An @ list is a list of lines; one that holds a NUL byte is refused, never half read.
#include "core_e2e/core.h"

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

using core::summary;

const std::string kNotUtf8 = "\xff\xfe.bin";

// Names that a mask, a trimmed line or a comment would get wrong, each beside the entries that
// the wrong reading would delete instead or as well.
const std::vector<std::string> kVictims = {" lead", "*", ";semi", "?x", "@at", "important\n.txt", kNotUtf8};
const std::vector<std::string> kKeepers = {"ax", "important", ".txt", "lead", "semi", "at", "IMPORTANT\n.TXT"};

// In byte order, as LC_ALL=C sort -z puts find's names.
std::string nulList(const std::string& prefix) {
    std::string list;
    for (const std::string& name : kVictims) list += prefix + name + '\0';
    return list;
}

std::string shownVictims() {
    std::string out;
    for (const std::string& name : kVictims) out += ".\\victims\\" + name + "\n";
    return out;
}

class NulLists : public core::OnDrive {
protected:
    void SetUp() override {
        for (const std::string& name : kVictims) file("WORK/victims/" + name, "v");
        for (const std::string& name : kKeepers) file("WORK/victims/" + name, "k");
    }
    void expectOnlyVictimsGone() {
        for (const std::string& name : kVictims) EXPECT_FALSE(exists("WORK/victims/" + name)) << name;
        for (const std::string& name : kKeepers) EXPECT_TRUE(exists("WORK/victims/" + name)) << name;
    }
    support::RunOptions shell() const {
        support::RunOptions options;
        options.cwd = at("WORK");
        options.env = {{"OS2_DRIVES", "C=" + root.path()}};
        return options;
    }
};

TEST_F(NulLists, NamesFromFindThroughAPipeAreTakenLiterally) {
    if (::access("/usr/bin/find", X_OK) != 0 || ::access("/usr/bin/sort", X_OK) != 0) GTEST_SKIP() << "no find or sort";
    std::string exclude;
    for (const char* name : {"ax", "important", ".txt", "lead", "semi", "at"})
        exclude += std::string(" ! -name ") + name;
    const std::string script = "find ./victims -type f" + exclude +
                               " ! -name 'IMPORTANT*' -print0 | LC_ALL=C sort -z | '" + support::kNuko +
                               "' --files0-from=- /N";
    const support::RunResult result = support::run("/bin/sh", {"-c", script}, shell());
    EXPECT_EQ(result.out, shownVictims() + summary(7, 0));
    expectOnlyVictimsGone();
}

TEST_F(NulLists, NamesFromAFileInOrderWithTypedNamesAndAnAtList) {
    file("WORK/first.txt");
    file("WORK/middle.txt");
    file("WORK/last.txt");
    file("WORK/names0", nulList("./victims/"));
    file("WORK/lines.lst", "middle.txt\n");
    const support::RunResult result =
        nuko({"first.txt", "--files0-from=names0", "@lines.lst", "--files0-from=" + at("WORK/names0"), "last.txt"});
    EXPECT_EQ(result.out, "first.txt\n" + shownVictims() + "middle.txt\nlast.txt\n" + summary(10, 0));
    expectOnlyVictimsGone();
    EXPECT_TRUE(exists("WORK/names0"));
}

// A literal name means its own spelling only, in every component: no other letter case. A
// listed directory is that directory alone: its files go only when they are listed too, and
// under /D it goes when it is empty at its turn (find -depth lists it after its files).
TEST_F(NulLists, OnlyTheExactSpellingAndDirectoriesAsDirectories) {
    file("WORK/README.TXT");
    file("WORK/Docs/a.txt");
    file("WORK/tree/one.txt");
    file("WORK/tree/deep/two.txt");
    support::RunOptions options;
    options.input = std::string("readme.txt\0docs/a.txt\0./tree\0", 29);
    const support::RunResult result = nuko({"--files0-from=-", "/S", "/D"}, "WORK", options);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.status, 0);
    EXPECT_TRUE(exists("WORK/README.TXT"));
    EXPECT_TRUE(exists("WORK/Docs/a.txt"));
    EXPECT_TRUE(exists("WORK/tree/one.txt"));
    EXPECT_TRUE(exists("WORK/tree/deep/two.txt"));
}

TEST_F(NulLists, AListedDirectoryIsOnlyItselfAndAListedFileOnlyItself) {
    const struct {
        const char* what;
        std::string list;
        std::vector<std::string> options;
        std::string out;
        std::vector<const char*> kept;
    } cases[] = {
        {"an old directory with new files", std::string("./old\0", 6), {}, "", {"old/new.txt", "old/sub/x.txt"}},
        {"the same under /S /D", std::string("./old\0", 6), {"/S", "/D"}, "", {"old/new.txt", "old/sub/x.txt"}},
        {"find -depth under /D",
         std::string("./old/sub/x.txt\0./old/sub\0./old\0", 33),
         {"/S", "/D"},
         ".\\old\\sub\\x.txt\nDirectory .\\old\\sub removed\n" + summary(1, 1),
         {"old/new.txt"}},
        {"a directory without /D",
         std::string("./old/sub/x.txt\0./old/sub\0", 27),
         {},
         ".\\old\\sub\\x.txt\n" + summary(1, 0),
         {"old/new.txt", "old/sub"}},
        {"a file under /D, not its directory",
         std::string("./old/sub/x.txt\0", 16),
         {"/D"},
         ".\\old\\sub\\x.txt\n" + summary(1, 0),
         {"old/sub", "old/new.txt"}},
        {"a file under /S, not its namesakes below",
         std::string("./old/new.txt\0", 14),
         {"/S"},
         ".\\old\\new.txt\n" + summary(1, 0),
         {"old/sub/new.txt", "old/sub/x.txt"}},
    };
    for (const auto& c : cases) {
        file("WORK/old/new.txt");
        file("WORK/old/sub/x.txt");
        if (std::string(c.what).find("namesakes") != std::string::npos) file("WORK/old/sub/new.txt");
        support::RunOptions options;
        options.input = c.list;
        std::vector<std::string> args = {"--files0-from=-"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const support::RunResult result = nuko(args, "WORK", options);
        EXPECT_EQ(result.out, c.out) << c.what;
        EXPECT_EQ(result.status, 0) << c.what;
        for (const char* kept : c.kept) EXPECT_TRUE(exists(std::string("WORK/") + kept)) << c.what << ": " << kept;
        support::run("/bin/rm", {"-rf", at("WORK/old")});
    }
}

// What find prints of a tree with backslashes in its names, directories included: each name is
// the entry find saw, in a directory reached by its Linux path, shown with its bytes; the
// directories and files that splitting the names would lead to stay.
TEST_F(NulLists, NamesWithBackslashesAreWhatFindPrinted) {
    file("WORK/p/e\\f\\.o", "object");
    file("WORK/p/e/f/.o", "decoy");
    file("WORK/w\\x/y\\z.txt", "inner");
    file("WORK/w/x/y/z.txt", "decoy");
    dir("WORK/empty\\dir");
    support::RunOptions options;
    options.input =
        std::string("./p/e\\f\\.o") + '\0' + "w\\x/y\\z.txt" + '\0' + "./w\\x" + '\0' + "./empty\\dir" + '\0';
    const support::RunResult dry = nuko({"--dry-run", "--files0-from=-", "/D"}, "WORK", options);
    const std::string lines =
        ".\\p\\e\\f\\.o\nw\\x\\y\\z.txt\nDirectory .\\w\\x removed\nDirectory .\\empty\\dir removed\n";
    std::string foretold = lines;
    for (std::size_t at; (at = foretold.find(" removed")) != std::string::npos;)
        foretold.replace(at, 8, " would be REMOVED");
    for (std::size_t at; (at = foretold.find("REMOVED")) != std::string::npos;) foretold.replace(at, 7, "removed");
    EXPECT_EQ(dry.out, foretold + "2 files and 2 directories would be deleted\n");
    const support::RunResult real = nuko({"--files0-from=-", "/D"}, "WORK", options);
    EXPECT_EQ(real.out, lines + summary(2, 2));
    EXPECT_EQ(real.status, 0);
    EXPECT_FALSE(exists("WORK/p/e\\f\\.o"));
    EXPECT_FALSE(exists("WORK/w\\x"));
    EXPECT_FALSE(exists("WORK/empty\\dir"));
    EXPECT_EQ(support::readFile(at("WORK/p/e/f/.o")), "decoy");
    EXPECT_EQ(support::readFile(at("WORK/w/x/y/z.txt")), "decoy");
    EXPECT_TRUE(exists("WORK/p"));  // the directory of a listed file is not listed itself
}

// A name of 255 bytes, the longest a file system takes, at the drive's root, where its full
// path fits; empty names are skipped; a name too long for a path is refused whole; a backslash
// is a byte of the name, never the b in a directory a.
TEST_F(NulLists, LongestNamesEmptyNamesAndNamesWithBackslashes) {
    const std::string longest = std::string(251, 'n') + ".dat";
    file(longest);
    file("a\\b");
    file("a/b");
    file("b");
    file("x:y");
    support::RunOptions options;
    options.input = std::string("\0\0", 2) + longest + '\0' + "a\\b" + '\0' + std::string(300, 'z') + '\0' + "x:y";
    const support::RunResult result = nuko({"--files0-from=-"}, "", options);
    EXPECT_EQ(result.out, longest + "\na\\b\n" + "ERROR: path or filename too long: " + std::string(300, 'z') + "\n" +
                              ".\\x:y\n" + summary(3, 0));
    EXPECT_FALSE(exists(longest));
    EXPECT_FALSE(exists("a\\b"));
    EXPECT_TRUE(exists("a/b"));
    EXPECT_TRUE(exists("b"));
    EXPECT_FALSE(exists("x:y"));
}

// While the names come from standard input the keys come from the terminal, and each question
// is about the one listed entry.
TEST_F(NulLists, PromptsAreAnsweredAtTheTerminal) {
    support::RunOptions options = shell();
    options.input = std::string("victims/*\0victims/?x\0", 22);
    support::Pty pty(support::kNuko, {"--files0-from=-", "/P"}, options);
    std::string shown = "  Reading files from\r\n    --files0-from=-\r\n  Start deletion ([Y]es [N]o) -> ";
    for (const auto& [key, next] : {std::pair{"y", "y\r\n\r\nDelete file victims\\* ([Y]es [N]o A[l]l [A]bort) -> "},
                                    {"y", "y\r\nvictims\\*\r\nDelete file victims\\?x ([Y]es [N]o A[l]l [A]bort) -> "},
                                    {"n", "n\r\n1 files and 0 directories deleted\r\n"}}) {
        ASSERT_TRUE(pty.waitFor(shown)) << pty.output();
        pty.send(key);
        shown += next;
    }
    EXPECT_EQ(pty.wait(), 0);
    EXPECT_EQ(pty.output(), shown);
    EXPECT_FALSE(exists("WORK/victims/*"));
    EXPECT_TRUE(exists("WORK/victims/?x"));
    EXPECT_TRUE(exists("WORK/victims/ax"));
    EXPECT_TRUE(exists("WORK/victims/lead"));
}

// A dry run reads a piped list once, as the real run would, and lists what it would delete.
TEST_F(NulLists, ADryRunReadsAPipedListOnce) {
    support::RunOptions options;
    options.input = nulList("./victims/");
    const support::RunResult result = nuko({"--dry-run", "--files0-from=-"}, "WORK", options);
    std::string foretold = shownVictims() + "7 files and 0 directories would be deleted\n";
    EXPECT_EQ(result.out, foretold);
    for (const std::string& name : kVictims) EXPECT_TRUE(exists("WORK/victims/" + name)) << name;
}

// find /dir prints absolute Linux paths: each is the file it names, on the drive that holds it,
// never a path from the root of the current drive; and find ../.. prints names above it, which
// an OS/2 path cannot reach (its ".." stops at the root, a file nobody listed): each such name
// is said as it was listed.
TEST_F(NulLists, AbsolutePathsAreLinuxPaths) {
    file("WORK/abs.txt");
    file("WORK/decoy.txt");
    support::RunOptions options;
    file("decoy.txt");
    const std::string onNoDrive = " is on no drive (OS2_DRIVES maps drive letters to directories)\n";
    options.input = at("WORK/abs.txt") + '\0' + "/WORK/decoy.txt" + '\0' + "../../decoy.txt" + '\0' + at("WORK") +
                    "/../../decoy.txt" + '\0';
    EXPECT_EQ(nuko({"--files0-from=-"}, "WORK", options).out,
              "C:\\WORK\\abs.txt\nERROR: /WORK/decoy.txt" + onNoDrive + "ERROR: ../../decoy.txt" + onNoDrive +
                  "ERROR: " + at("WORK") + "/../../decoy.txt" + onNoDrive + summary(1, 0));
    EXPECT_FALSE(exists("WORK/abs.txt"));
    EXPECT_TRUE(exists("WORK/decoy.txt"));
    EXPECT_TRUE(exists("decoy.txt"));
}

// An @ list is text: a NUL byte means a list for --files0-from. A file is refused before any of
// its names is used; a pipe where the NUL comes, the list ending there.
TEST_F(NulLists, AnAtListWithANulByteIsRefused) {
    file("WORK/a.txt");
    file("WORK/b.txt");
    file("WORK/c.txt");
    file("WORK/d.txt");
    file("WORK/names.lst", std::string("a.txt\nb.txt\0c.txt\n", 18));
    const std::string refusal =
        " contains a NUL byte (names separated by NUL bytes are read with --files0-from=FILE)\n";
    EXPECT_EQ(nuko({"@names.lst", "d.txt"}).out, "ERROR: input file names.lst" + refusal + "d.txt\n" + summary(1, 0));
    EXPECT_TRUE(exists("WORK/a.txt"));
    support::RunOptions options;
    options.input = std::string("a.txt\nb.txt\0c.txt\nd.txt\n", 24);
    EXPECT_EQ(nuko({"@-"}, "WORK", options).out, "a.txt\nERROR: input file -" + refusal + summary(1, 0));
    EXPECT_FALSE(exists("WORK/a.txt"));
    EXPECT_TRUE(exists("WORK/b.txt"));
    EXPECT_TRUE(exists("WORK/c.txt"));
}

TEST_F(NulLists, AProcessSubstitutionIsReadAsAList) {
    if (::access("/bin/bash", X_OK) != 0) GTEST_SKIP() << "no /bin/bash for a process substitution";
    const std::string script = std::string("exec '") + support::kNuko + "' --files0-from=<(printf './victims/*\\0') /N";
    const support::RunResult result = support::run("/bin/bash", {"-c", script}, shell());
    EXPECT_EQ(result.out, ".\\victims\\*\n" + summary(1, 0));
    EXPECT_FALSE(exists("WORK/victims/*"));
    EXPECT_TRUE(exists("WORK/victims/ax"));
}

TEST_F(NulLists, AListThatCannotBeOpenedIsSaidAndTheRunGoesOn) {
    file("WORK/a.txt");
    const support::RunResult result =
        nuko({"--files0-from=missing", "--files0-from=/dev/null", "--files0-from=.", "a.txt"});
    EXPECT_EQ(result.out,
              "ERROR: cannot open input file missing\nERROR: cannot open input file /dev/null\n"
              "ERROR: cannot open input file .\na.txt\n" +
                  summary(1, 0));
}

}  // namespace
