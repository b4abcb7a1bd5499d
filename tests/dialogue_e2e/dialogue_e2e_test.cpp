// The dialogue of the real program: help pages, start confirmation, per-file and per-directory
// prompts and the abort key through a pseudo-terminal, and prompts answered through a pipe.
#include "support/harness.h"
#include "support/terminal_mode.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>

#include <set>
#include <string>
#include <vector>

namespace {

using support::crlf;
using support::kNuko;
using support::Pty;
using support::TempDir;

support::RunOptions onDrive(const TempDir& drive) {
    support::RunOptions options;
    options.cwd = drive.path();
    options.env = {{"OS2_DRIVES", "C=" + drive.path()}};
    return options;
}

int countEntries(const std::string& dir) {
    int count = 0;
    if (DIR* d = ::opendir(dir.c_str())) {
        while (dirent* entry = ::readdir(d))
            if (entry->d_name[0] != '.') ++count;
        ::closedir(d);
    }
    return count;
}

const std::string kStartQuestion = "  Start deletion ([Y]es [N]o) -> ";
const std::string kRecurseWarning = "  WARNING: deletion will affect files in subdirectories\n";
const std::string kAbortQuestion = "\rAbort NUKO ([Y]es [N]o) -> ";
const std::string kFourWay = " ([Y]es [N]o A[l]l [A]bort) -> ";

std::string listing(const std::string& names) { return "\n  Deleting files\n" + names; }

// The exit status that a run's whole output shows: 1 once it was aborted (Abort at a per-file
// or per-directory question, the end of piped keys there, Yes at the abort question) or said an
// error; else 0, also when the start question was answered No.
int statusShownBy(const std::string& out) {
    for (const std::string& abort :
         {kFourWay + "a\n", kFourWay + "A\n", kFourWay + "\n", kAbortQuestion + "y", kAbortQuestion + "Y",
          kFourWay + "^C", kAbortQuestion + "^C", std::string("ERROR:")}) {
        if (out.find(abort) != std::string::npos) return 1;
    }
    return 0;
}

// After Ctrl+C at a question the run ends as its answer says, and then as an interrupted
// command: killed by SIGINT (130 in a shell, which then stops a script), with the terminal as it
// was before the run. Every other run leaves the terminal so too.
void expectEnding(Pty& pty, int status, bool ctrlC) {
    const int exitStatus = pty.wait();
    if (ctrlC) {
        EXPECT_EQ(exitStatus, -1);
        EXPECT_EQ(pty.endingSignal(), SIGINT);
    } else {
        EXPECT_EQ(exitStatus, status);
        EXPECT_EQ(pty.endingSignal(), 0);
    }
    termios after{};
    ASSERT_EQ(::tcgetattr(pty.masterFd(), &after), 0);
    EXPECT_TRUE(support::sameMode(after, support::freshTerminalMode()));
}

// Runs the program on a terminal and answers its questions: before each key it waits until the
// output, exactly as expected, has reached the next question (every question ends in "-> ").
// Then the whole output must be the expected one.
void converse(const TempDir& drive, const std::vector<std::string>& args, const std::string& expected,
              const std::vector<std::string>& keys) {
    Pty pty(kNuko, args, onDrive(drive));
    std::size_t questionEnd = 0;
    for (const std::string& key : keys) {
        questionEnd = expected.find("-> ", questionEnd);
        if (questionEnd == std::string::npos) {
            ADD_FAILURE() << "more keys than questions";
            break;
        }
        questionEnd += 3;
        if (!pty.waitFor(crlf(expected.substr(0, questionEnd)))) break;
        pty.send(key);
    }
    expectEnding(pty, statusShownBy(expected), expected.find("^C") != std::string::npos);
    EXPECT_EQ(pty.output(), crlf(expected));
}

// ---------------------------------------------------------------------------------------------
// Help
// ---------------------------------------------------------------------------------------------

const std::string kPage1 = R"page(NUKO V.1.08

Usage: NUKO DELFILES INPUTFILES OPTIONS

            DELFILES:   [DRIVE:][PATH]FILENAME ...
                        [DRIVE:]PATH ...
            INPUTFILES: @[DRIVE:][PATH]FILENAME ...

DELFILES are files or directories to be deleted.
INPUTFILES are text files containing names of files and directories to be
deleted, one name per line.
DELFILES and files listed in INPUTFILES may contain wildcard characters such
as '*' and '?'. Wildcards in directory names are not supported, any expression
containing wildcards is regarded as a filename.
At least one DELFILE or INPUTFILE must be specified.

OPTIONS are:
  /A:SEARCHSTRING
      Delete files containing the specified string (search is case sensitive)
  /B:[OPERATOR]FILESIZE
      Delete files whose size (in byte) is less than, less equal, greater than,
      greater equal, equal or not equal to the specified size.
      If OPERATOR is omitted, less than is assumed.

Press any key for next page)page";
const std::string kPage2 = R"page(  /D  Delete empty subdirectories
  /EA[:EXTENDED ATTRIBUTE]
      Delete the extended attribute specified after the colon but do not delete
      the file itself. If EXTENDED ATTRIBUTE is omitted all EAs of a file are
      deleted.
  /F  Do not move deleted files into DELDIR directory if DELDIR environment
      variable is set. This disables file recovery via OS/2 UNDELETE command.
  /I  Ignore settings in environment variable NUKO-DEFAULT-OPTIONS
  /L  Do not display the names of deleted files
  /N  Do not display the "Start deletion" prompt
  /O[:PATTERN]
      Overwrite files before deletion. If PATTERN is specified the file
      is overwritten as often as there are characters in PATTERN each time
      using a different character out of PATTERN.
  /O+[:PATTERN]
      Rename, move and overwrite files before deletion. If PATTERN is specified
      the file is overwritten as often as there are characters in PATTERN each
      time using a different character out of PATTERN.
  /O-[:BYTES]
      Rename, move and partially overwrite files before deletion. BYTES
      specifies the size of the portion that is overwritten. If BYTES is
      omitted 0 is assumed.
  /P  Pause on each file

Press any key for next page)page";
const std::string kPage3 = R"page(  /Q  Pause on each directory
  /R  Delete READ ONLY files
  /S  Delete matching files in subdirectories
  /T:[OPERATOR]YEAR[-MONTH[-DAY[-HOURS[-MINUTES]]]]
      Delete files with last write access less than, less equal, greater than,
      greater equal, equal or not equal to the specified date and time.
      If OPERATOR is omitted, less than is assumed. Format of date and time is
      yyyy-mm-dd-hh-mm.
  /U:FILENAME
      Exclude file(s) from deletion. FILENAME may contain wildcard characters.
  /X  Do not delete files in READ ONLY directories
  /Y  Deletion of empty subdirectories will also affect READ ONLY directories
  /0  Save file with a file size of 0 before deleting it
  /?  Display this help message
OPERATORs are:
  LT  Less Than
  LE  Less Equal
  GT  Greater Than
  GE  Greater Equal
  EQ  EQual
  NE  Not Equal
OPTIONS and OPERATORs are case insensitive. Place OPTIONS behind INPUTFILES
and DELFILES.

Press any key for next page)page";
const std::string kPage4 = R"page(Options can be set by environment variable for permanent use:
  SET NUKO-DEFAULT-OPTIONS=OPTION OPTION ...
Example:
  SET NUKO-DEFAULT-OPTIONS=/O /N /L
Options set by environment variable need not to be specified in the command
line.

NUKO can be stopped any time by pressing a key.

)page";

const std::string kHelp = "\n" + kPage1 + "\r" + kPage2 + "\r" + kPage3 + "\r" + kPage4;

TEST(Help, FourPagesWithOneKeyPressBeforeEachNextPage) {
    TempDir drive;
    for (std::vector<std::string> args :
         {std::vector<std::string>{}, {"/S"}, {"/?", "a.txt"}, {"//server/share/x.txt"}}) {
        SCOPED_TRACE(::testing::PrintToString(args));
        Pty pty(kNuko, args, onDrive(drive));
        std::string shown = "\n" + kPage1;
        // F1 arrives as two codes and is one press; Enter is a key like any other.
        for (const auto& [key, page] : {std::pair{"\x1bOP", &kPage2}, {"x", &kPage3}, {"\r", &kPage4}}) {
            ASSERT_TRUE(pty.waitFor(crlf(shown))) << pty.output();
            pty.send(key);
            shown += "\r" + *page;
        }
        EXPECT_EQ(pty.wait(), 0);
        EXPECT_EQ(pty.output(), crlf(kHelp));
    }
}

// Ctrl+C at any page ends the help there, on a line of its own.
TEST(Help, CtrlCEndsTheHelp) {
    TempDir drive;
    const std::string pages[] = {"\n" + kPage1, "\r" + kPage2, "\r" + kPage3};
    for (int at = 0; at < 3; ++at) {
        SCOPED_TRACE(at);
        Pty pty(kNuko, {}, onDrive(drive));
        std::string shown;
        for (int page = 0; page <= at; ++page) {
            shown += pages[page];
            ASSERT_TRUE(pty.waitFor(crlf(shown))) << pty.output();
            pty.send(page < at ? "x" : "\x03");
        }
        expectEnding(pty, 0, true);
        EXPECT_EQ(pty.output(), crlf(shown + "\n"));
    }
}

TEST(Help, InputThatEndsDoesNotHoldThePagesBack) {
    TempDir drive;
    const support::RunResult result = support::runOnDrive(kNuko, drive, {});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, kHelp);
}

// Nobody can press a key for a pager or a file: the pages follow one another at once, byte for
// byte the same, although the keyboard is a terminal that would answer.
TEST(Help, PagesIntoAPipeOrAFileWaitForNoKey) {
    TempDir drive;
    for (const char* command : {"'%s' > help.txt", "'%s' | cat > help.txt", "'%s' /? a.txt >> help.txt"}) {
        SCOPED_TRACE(command);
        char script[512];
        std::snprintf(script, sizeof script, command, kNuko);
        ::unlink((drive / "help.txt").c_str());
        Pty pty("/bin/sh", {"-c", script}, onDrive(drive));
        EXPECT_EQ(pty.wait(10000), 0);
        EXPECT_EQ(pty.output(), "");
        EXPECT_EQ(support::readFile(drive / "help.txt"), kHelp);
    }
}

// Among the names every argument that begins with "--" is a Linux long option, wherever it
// stands, until a bare "--"; after it, and after the first / option, it is what it always was.
// An unknown one ends the run before anything is deleted.
TEST(LongOptions, AreNeverNamesWhereverTheyStand) {
    const std::string unknown = " (NUKO's options begin with /; nuko --help shows them)\n";
    const std::string version = "nuko " NUKO_VERSION "\n";
    // The help of --help (its lines are checked in linux_help_test.cpp); a long option alone
    // names nothing to delete and gets the four pages, as no argument does.
    const std::string help = [] {
        TempDir drive;
        return support::runOnDrive(kNuko, drive, {"--help"}).out;
    }();
    ASSERT_EQ(help.rfind("Usage: nuko ", 0), 0u) << help;
    struct Case {
        std::vector<std::string> args;
        std::string out;
        bool aLeft;     // a.txt still there afterwards
        bool helpLeft;  // the file --help still there afterwards
    };
    const std::vector<Case> cases = {
        {{"--version"}, version, true, true},
        {{"a.txt", "--version", "/N"}, version, true, true},
        {{"--help", "a.txt", "/N"}, help, true, true},
        {{"a.txt", "--help", "/N"}, help, true, true},
        {{"a.txt", "--help", "--bogus", "/N"}, help, true, true},
        {{"a.txt", "--bogus", "--help", "/N"}, "ERROR: unknown option --bogus" + unknown, true, true},
        {{"--interactive", "a.txt", "/N"}, "ERROR: unknown option --interactive" + unknown, true, true},
        {{"a.txt", "--dry-run=no", "/N"}, "ERROR: unknown option --dry-run=no" + unknown, true, true},
        {{"a.txt", "--files0-from", "/N"},
         "ERROR: --files0-from needs a file: --files0-from=FILE (- for standard input)\n",
         true,
         true},
        {{"a.txt", "--files0-from=", "/N"},
         "ERROR: --files0-from needs a file: --files0-from=FILE (- for standard input)\n",
         true,
         true},
        {{"--dry-run", "a.txt", "/N"}, "a.txt\n1 files and 0 directories would be deleted\n", true, true},
        {{"a.txt", "--dry-run", "/N"}, "a.txt\n1 files and 0 directories would be deleted\n", true, true},
        {{"--dry-run", "/N"}, kHelp, true, true},
        // After a bare "--" every argument is a name; "--" itself is none.
        {{"a.txt", "--", "--help", "/N"}, "a.txt\n--help\n2 files and 0 directories deleted\n", false, false},
        {{"--", "--bogus", "--", "/N"}, "", true, true},
        {{".\\--help", "/N"}, ".\\--help\n1 files and 0 directories deleted\n", true, false},
        // After the first / option every argument is an option, as it always was.
        {{"a.txt", "/N", "--dry-run"}, "Invalid command line option: --dry-run\nType NUKO for options\n", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        TempDir drive;
        support::writeFile(drive / "a.txt", "a");
        support::writeFile(drive / "--help", "h");
        EXPECT_EQ(support::runOnDrive(kNuko, drive, c.args).out, c.out);
        EXPECT_EQ(support::exists(drive / "a.txt"), c.aLeft);
        EXPECT_EQ(support::exists(drive / "--help"), c.helpLeft);
    }
}

// ---------------------------------------------------------------------------------------------
// The start confirmation
// ---------------------------------------------------------------------------------------------

struct StartCase {
    std::vector<std::string> args;
    std::string keys;
    std::string expected;
    bool deleted;  // a.tmp gone
};

TEST(StartConfirmation, ListsTheNamesAndStartsOnlyOnYes) {
    const std::string both = listing("    a.tmp\n") + "  Reading files from\n    @x.lst\n" + kStartQuestion;
    const StartCase cases[] = {
        {{"a.tmp", "@x.lst"}, "y", both + "y\n\na.tmp\nb.tmp\n2 files and 0 directories deleted\n", true},
        {{"a.tmp", "@x.lst"}, "n", both + "n\n\n", false},
        // Enter, a digit, Shift+F6 (whose second code is that of "Y") and F1 do not answer.
        {{"a.tmp", "@x.lst"},
         "\r1\x1b[17;2~\x1b"
         "OPY",
         both + "Y\n\na.tmp\nb.tmp\n2 files and 0 directories deleted\n",
         true},
        {{"a.tmp", "@x.lst"}, "\x1b[17;2~\rN", both + "N\n\n", false},
        {{"a.tmp", "@x.lst"}, "\x03", both + "^C\n\n", false},
        {{"@x.lst", "/N"}, "", "b.tmp\n1 files and 0 directories deleted\n", false},
        {{"@x.lst"}, "n", "  Reading files from\n    @x.lst\n" + kStartQuestion + "n\n\n", false},
        {{"a.tmp", "/ea"},
         "n",
         "\n  Deleting extended attributes of files\n    a.tmp\n" + kStartQuestion + "n\n\n",
         false},
        {{"a.tmp", "@x.lst", "/S"},
         "n",
         listing("    a.tmp\n") + "  Reading files from\n    @x.lst\n" + kRecurseWarning + kStartQuestion + "n\n\n",
         false},
        // A --files0-from list is listed as an @ list is, in its place among them.
        {{"--files0-from=x0.lst", "a.tmp", "@x.lst"},
         "n",
         listing("    a.tmp\n") + "  Reading files from\n    --files0-from=x0.lst\n    @x.lst\n" + kStartQuestion +
             "n\n\n",
         false},
        {{"--files0-from=x0.lst", "a.tmp"},
         "y",
         listing("    a.tmp\n") + "  Reading files from\n    --files0-from=x0.lst\n" + kStartQuestion +
             "y\n\nb.tmp\na.tmp\n2 files and 0 directories deleted\n",
         true},
        // A dry run asks nothing.
        {{"a.tmp", "--dry-run"}, "", "a.tmp\n1 files and 0 directories would be deleted\n", false},
    };
    for (const StartCase& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args) + " keys " + ::testing::PrintToString(c.keys));
        TempDir drive;
        support::writeFile(drive / "a.tmp", "a");
        support::writeFile(drive / "b.tmp", "b");
        support::writeFile(drive / "x.lst", "b.tmp\n");
        support::writeFile(drive / "x0.lst", std::string("b.tmp\0", 6));
        converse(drive, c.args, c.expected,
                 c.keys.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.keys});
        EXPECT_EQ(support::exists(drive / "a.tmp"), !c.deleted);
        EXPECT_EQ(support::exists(drive / "x.lst"), true);
    }
}

// ---------------------------------------------------------------------------------------------
// Per-file and per-directory prompts
// ---------------------------------------------------------------------------------------------

struct PromptCase {
    std::vector<std::string> args;
    std::vector<std::string> keys;
    std::string expected;
    std::set<std::string> left;  // what is still there afterwards
};

std::string fileQuestion(const std::string& name) { return "Delete file " + name + kFourWay; }
std::string dirQuestion(const std::string& name) { return "Remove directory " + name + kFourWay; }

void runPromptCases(const std::vector<PromptCase>& cases) {
    for (const PromptCase& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args) + " keys " + ::testing::PrintToString(c.keys));
        TempDir drive;
        const std::vector<std::string> all{"d1/f.tmp", "d2/f.tmp", "d3/f.tmp", "d4/f.tmp"};
        for (const std::string& file : all) support::writeFile(drive / file, file);
        support::makeDir(drive / "d5");
        converse(drive, c.args, c.expected, c.keys);
        for (const char* path : {"d1/f.tmp", "d2/f.tmp", "d3/f.tmp", "d4/f.tmp", "d1", "d2", "d3", "d4", "d5"})
            EXPECT_EQ(support::exists(drive / path), c.left.count(path) == 1) << path;
    }
}

const std::vector<std::string> kFourNames = {"d1\\*.tmp", "d2\\*.tmp", "d3\\*.tmp", "d4\\*.tmp", "/P", "/N"};
const std::set<std::string> kAllDirs = {"d1", "d2", "d3", "d4", "d5"};

std::set<std::string> withDirs(std::set<std::string> files) {
    files.insert(kAllDirs.begin(), kAllDirs.end());
    return files;
}

TEST(FilePrompt, YesNoAllAndAbort) {
    runPromptCases({
        // F7 (second code that of "A") and Enter do not answer; All asks no more.
        {kFourNames,
         {"\x1b[18~\ry", "n", "l"},
         fileQuestion("d1\\f.tmp") + "y\nd1\\f.tmp\n" + fileQuestion("d2\\f.tmp") + "n\n" + fileQuestion("d3\\f.tmp") +
             "l\nd3\\f.tmp\nd4\\f.tmp\n3 files and 0 directories deleted\n",
         withDirs({"d2/f.tmp"})},
        {kFourNames,
         {"Y", "A"},
         fileQuestion("d1\\f.tmp") + "Y\nd1\\f.tmp\n" + fileQuestion("d2\\f.tmp") +
             "A\n1 files and 0 directories deleted\n",
         withDirs({"d2/f.tmp", "d3/f.tmp", "d4/f.tmp"})},
        // Nothing deleted: no summary.
        {kFourNames,
         {"1a"},
         fileQuestion("d1\\f.tmp") + "a\n",
         withDirs({"d1/f.tmp", "d2/f.tmp", "d3/f.tmp", "d4/f.tmp"})},
        // Ctrl+C is Abort, as A is.
        {kFourNames,
         {"y", "\x03"},
         fileQuestion("d1\\f.tmp") + "y\nd1\\f.tmp\n" + fileQuestion("d2\\f.tmp") +
             "^C\n1 files and 0 directories deleted\n",
         withDirs({"d2/f.tmp", "d3/f.tmp", "d4/f.tmp"})},
        {kFourNames,
         {"N", "N", "N", "L"},
         fileQuestion("d1\\f.tmp") + "N\n" + fileQuestion("d2\\f.tmp") + "N\n" + fileQuestion("d3\\f.tmp") + "N\n" +
             fileQuestion("d4\\f.tmp") + "L\nd4\\f.tmp\n1 files and 0 directories deleted\n",
         withDirs({"d1/f.tmp", "d2/f.tmp", "d3/f.tmp"})},
    });
}

TEST(DirectoryPrompt, YesNoAllAndAbort) {
    runPromptCases({
        {{"d1", "d2", "d5", "d3", "/D", "/Q", "/N"},
         {"y", "n", "\x1b[18~l"},
         "d1\\f.tmp\n" + dirQuestion("d1") + "y\nDirectory d1 removed\n" + "d2\\f.tmp\n" + dirQuestion("d2") + "n\n" +
             dirQuestion("d5") +
             "l\nDirectory d5 removed\nd3\\f.tmp\nDirectory d3 removed\n"
             "3 files and 3 directories deleted\n",
         {"d2", "d4", "d4/f.tmp"}},
        {{"d1", "d2", "/D", "/Q", "/N"},
         {"a"},
         "d1\\f.tmp\n" + dirQuestion("d1") + "a\n1 files and 0 directories deleted\n",
         withDirs({"d2/f.tmp", "d3/f.tmp", "d4/f.tmp"})},
        {{"d1", "d2", "/D", "/Q", "/N"},
         {"\x03"},
         "d1\\f.tmp\n" + dirQuestion("d1") + "^C\n1 files and 0 directories deleted\n",
         withDirs({"d2/f.tmp", "d3/f.tmp", "d4/f.tmp"})},
        // Both kinds of question in one run: All for files leaves the directory questions.
        {{"d1", "d2", "/P", "/D", "/Q", "/N"},
         {"l", "n", "y"},
         fileQuestion("d1\\f.tmp") + "l\nd1\\f.tmp\n" + dirQuestion("d1") + "n\nd2\\f.tmp\n" + dirQuestion("d2") +
             "y\nDirectory d2 removed\n2 files and 1 directories deleted\n",
         {"d1", "d3", "d4", "d5", "d3/f.tmp", "d4/f.tmp"}},
    });
}

// ---------------------------------------------------------------------------------------------
// The abort key during a long walk
// ---------------------------------------------------------------------------------------------

// Enough output that the terminal cannot hold it all: the walk only gets ahead of the test by
// what the terminal buffers, so a key sent early is seen long before the walk ends.
constexpr int kTreeDirs = 4;
constexpr int kFilesPerDir = 1000;

void makeBigTree(const TempDir& drive) {
    const std::string stem = "an-entry-whose-name-is-long-enough-to-fill-the-terminal-quickly-";
    for (int d = 0; d < kTreeDirs; ++d)
        for (int f = 0; f < kFilesPerDir; ++f)
            support::writeFile(drive / ("d" + std::to_string(d) + "/" + stem + std::to_string(f) + ".tmp"), "");
}

int filesLeft(const TempDir& drive) {
    int left = 0;
    for (int d = 0; d < kTreeDirs; ++d) left += countEntries(drive / ("d" + std::to_string(d)));
    return left;
}

TEST(AbortKey, KeyDuringTheWalkAsksAndNoGoesOnYesStops) {
    TempDir drive;
    makeBigTree(drive);
    Pty pty(kNuko, {"*.tmp", "/S"}, onDrive(drive));
    const std::string start = crlf(listing("    *.tmp\n") + kRecurseWarning + kStartQuestion);
    ASSERT_TRUE(pty.waitFor(start)) << pty.output();

    // "y" starts; the keys typed behind it, an extended one among them, make one question
    // when the walk first looks, before any file is deleted.
    pty.send("yxyz\x1bOP");
    const std::string firstQuestion = start + "y\r\n\r\n" + kAbortQuestion;
    ASSERT_TRUE(pty.waitFor(firstQuestion)) << pty.output();
    pty.send("n");

    ASSERT_TRUE(pty.waitFor("-quickly-")) << pty.output();
    pty.send("q");
    ASSERT_TRUE(pty.waitFor(".tmp\r\n" + kAbortQuestion, 60000)) << pty.output().substr(0, 2000);
    pty.send("\x1b[17;2~y");
    ASSERT_EQ(pty.wait(60000), 1) << "an aborted run";

    const std::string& out = pty.output();
    ASSERT_EQ(out.rfind(firstQuestion + "n\r\n", 0), 0u) << out.substr(0, 500);
    const std::size_t linesStart = firstQuestion.size() + 3;
    const std::size_t linesEnd = out.find(kAbortQuestion, linesStart);
    ASSERT_NE(linesEnd, std::string::npos);
    std::set<std::string> deleted;
    for (std::size_t at = linesStart; at < linesEnd;) {
        const std::size_t end = out.find("\r\n", at);
        const std::string line = out.substr(at, end - at);
        EXPECT_TRUE(deleted.insert(line).second) << line;
        std::string path = line;
        for (char& c : path)
            if (c == '\\') c = '/';
        EXPECT_FALSE(support::exists(drive / path)) << line;
        at = end + 2;
    }
    const int count = int(deleted.size());
    EXPECT_EQ(out.substr(linesEnd),
              kAbortQuestion + "y\r\n" + std::to_string(count) + " files and 0 directories deleted\r\n");
    EXPECT_GT(count, 0);
    EXPECT_EQ(filesLeft(drive), kTreeDirs * kFilesPerDir - count);
    EXPECT_GT(filesLeft(drive), 0);
}

// Ctrl+C during the work brings up the abort question; Ctrl+C again or Yes there stops the
// run, which then ends as an interrupted command. The abort key's question answered Yes after
// any other key is an abort (status 1); see KeyDuringTheWalkAsksAndNoGoesOnYesStops.
TEST(AbortKey, CtrlCAsksAndCtrlCOrYesThereEndsAsInterrupted) {
    for (const auto& [answer, echo] : {std::pair{"\x03", "^C"}, {"y", "y"}}) {
        SCOPED_TRACE(echo);
        TempDir drive;
        makeBigTree(drive);
        Pty pty(kNuko, {"*.tmp", "/S", "/N"}, onDrive(drive));
        ASSERT_TRUE(pty.waitFor("-quickly-")) << pty.output();
        pty.send("\x03");
        ASSERT_TRUE(pty.waitFor(".tmp\r\n" + kAbortQuestion, 60000)) << pty.output().substr(0, 2000);
        pty.send(answer);
        ASSERT_EQ(pty.wait(60000), -1);
        EXPECT_EQ(pty.endingSignal(), SIGINT);
        termios after{};
        ASSERT_EQ(::tcgetattr(pty.masterFd(), &after), 0);
        EXPECT_TRUE(support::sameMode(after, support::freshTerminalMode()));
        const std::string& out = pty.output();
        const std::size_t question = out.find(kAbortQuestion);
        ASSERT_NE(question, std::string::npos);
        const std::string tail = out.substr(question + kAbortQuestion.size());
        ASSERT_EQ(tail.rfind(std::string(echo) + "\r\n", 0), 0u) << tail;
        EXPECT_NE(tail.find(" files and 0 directories deleted\r\n"), std::string::npos) << tail;
        EXPECT_GT(filesLeft(drive), 0);
    }
}

// ---------------------------------------------------------------------------------------------
// Keys from a pipe: answered in order, and at the end of the input No or Abort
// ---------------------------------------------------------------------------------------------

struct PipeCase {
    std::vector<std::string> args;
    std::string input;
    std::string expected;
    bool left;  // sub/a.tmp still there
};

TEST(PipedKeys, AnswerInOrderAndEndOfInputNeverDeletes) {
    const std::string start = listing("    sub\\a.tmp\n") + kStartQuestion;
    const std::string startMask = listing("    sub\\*.tmp\n") + kStartQuestion;
    const PipeCase cases[] = {
        {{"sub\\a.tmp"}, "y", start + "y\n\nsub\\a.tmp\n1 files and 0 directories deleted\n", false},
        {{"sub\\a.tmp"}, "", start + "\n\n", true},
        // Slashes of a name are backslashes by the time it is listed and deleted.
        {{"sub/a.tmp"}, "y", start + "y\n\nsub\\a.tmp\n1 files and 0 directories deleted\n", false},
        {{"sub\\a.tmp"}, "x\r\n", start + "\n\n", true},
        {{"sub\\a.tmp", "/P"}, "y", start + "y\n\n" + fileQuestion("sub\\a.tmp") + "\n", true},
        {{"sub\\a.tmp", "/P"}, "\ryn", start + "y\n\n" + fileQuestion("sub\\a.tmp") + "n\n", true},
        {{"sub\\*.tmp", "/P", "/D", "/Q"},
         "yy",
         startMask + "y\n\n" + fileQuestion("sub\\a.tmp") + "y\nsub\\a.tmp\n" + dirQuestion("sub") +
             "\n1 files and 0 directories deleted\n",
         false},
        {{"sub\\*.tmp", "/P", "/D", "/Q"},
         "yyy",
         startMask + "y\n\n" + fileQuestion("sub\\a.tmp") + "y\nsub\\a.tmp\n" + dirQuestion("sub") +
             "y\nDirectory sub removed\n1 files and 1 directories deleted\n",
         false},
    };
    for (const PipeCase& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args) + " input " + ::testing::PrintToString(c.input));
        TempDir drive;
        support::writeFile(drive / "sub/a.tmp", "a");
        support::RunOptions options;
        options.input = c.input;
        const support::RunResult result = support::runOnDrive(kNuko, drive, c.args, "", options);
        EXPECT_EQ(result.status, statusShownBy(c.expected));
        EXPECT_EQ(result.out, c.expected);
        EXPECT_EQ(support::exists(drive / "sub/a.tmp"), c.left);
    }
}

}  // namespace
