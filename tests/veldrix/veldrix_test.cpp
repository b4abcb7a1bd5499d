// VELDRIX end to end: the real program on real directories of a temporary drive C:, its whole
// output compared, and the attributes read back from the disk (the owner's write permission for
// read-only, the text of user.DOSATTRIB for hidden, system and archive).
#include "support/harness.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Expected with no arguments and with /?, not in front of error messages. It is compared byte for
// byte together with kUsage, whose leading newline makes the blank line after the banner or after
// an error message.
const std::string kBanner = "VELDRIX V.1.0\n";
const std::string kUsage =
    "\nUsage: VELDRIX [+R | -R][+S | -S][+H | -H][+A | -A] [DRIVE:][PATH]DIRECTORY\n"
    "       VELDRIX /? displays this help message\n";

// The help of --help begins so (its lines are checked in linux_help_test.cpp).
const std::string kLinuxHelpStart = "Usage: veldrix [SWITCH...] DIRECTORY\n";

// The caller passes the argument as the program prints it back, with ASCII letters upper-cased: +x
// on the command line is expected as +X.
std::string invalidArgument(const std::string& shown) {
    return "Error: Invalid command line argument " + shown + "\n" + kUsage;
}
// Unlike an invalid switch, the directory is expected exactly as typed, so C:\missing keeps its
// lower case.
std::string notADirectory(const std::string& shown) {
    return "Error: " + shown + " is not a valid directory\n" + kUsage;
}

// What the disk says about an entry's attributes.
struct DiskState {
    // Held without the file type, so it compares directly with literals such as 0755.
    mode_t mode = 0;                       // permission bits
    // An absent attribute and one that says 0x0 are different results: the first was never
    // written, the second had its bits cleared.
    std::optional<std::string> dosattrib;  // user.DOSATTRIB, whole; none when absent
    // Compares both members, so a single EXPECT_EQ notices a changed mode as well as a written,
    // altered or vanished attribute.
    bool operator==(const DiskState&) const = default;
};

// GoogleTest uses this when a comparison fails. The NUL is spelled out because a value with it and
// one without it would otherwise look the same in the message.
std::ostream& operator<<(std::ostream& os, const DiskState& s) {
    os << std::oct << s.mode << std::dec << " ";
    if (!s.dosattrib) return os << "(no DOSATTRIB)";
    for (char c : *s.dosattrib) {
        if (c == '\0')
            os << "\\0";
        else
            os << c;
    }
    return os;
}

// Neither call follows a symbolic link, so the entry itself is described. When lgetxattr fails,
// dosattrib stays empty, which the tests read as "no attribute".
DiskState diskState(const std::string& path) {
    DiskState state;
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    state.mode = st.st_mode & 07777;
    char value[256];
    ssize_t n = ::lgetxattr(path.c_str(), "user.DOSATTRIB", value, sizeof value);
    // Built from the length, not as a C string: the NUL at the end belongs to the value and must
    // take part in comparisons. A length of 0 still counts as present.
    if (n >= 0) state.dosattrib = std::string(value, size_t(n));
    return state;
}

// The text form that Samba, Wine and dosemu2 read: "0x%x" and its NUL.
std::string dosattribText(const char* hex) { return std::string(hex) + '\0'; }

// GoogleTest makes a new fixture object for each test, hence a new drive: changes made by one case
// cannot reach the next.
class Veldrix : public ::testing::Test {
protected:
    // The umask and the explicit mode fix D at 0755 whatever the caller's umask is; the
    // comparisons with kPlain rely on it.
    void SetUp() override {
        ::umask(022);
        support::makeDir(drive / "D");
        ::chmod((drive / "D").c_str(), 0755);
    }

    // cwd is relative to the root of the drive: "D" lets an argument such as inner mean
    // C:\D\Inner. Left empty, relative names start at the root.
    support::RunResult veldrix(const std::vector<std::string>& args, const std::string& cwd = "",
                               support::RunOptions options = {}) {
        return support::runOnDrive(support::kVeldrix, drive, args, cwd, options);
    }

    // Gives a directory the attributes as Samba or a user would have left them: the attribute
    // first, since only root may write it once the directory is read-only.
    void setOnDisk(const std::string& path, mode_t mode, const char* dosattrib) {
        // Null leaves the attribute absent, which is not the same starting point as the text 0x0.
        if (dosattrib) {
            std::string text = dosattribText(dosattrib);
            ASSERT_EQ(::lsetxattr(path.c_str(), "user.DOSATTRIB", text.data(), text.size(), 0), 0);
        }
        ASSERT_EQ(::chmod(path.c_str(), mode), 0);
    }

    support::TempDir drive;
};

// D as SetUp leaves it. Equality with this shows that neither the permission bits nor the
// attribute were touched.
const DiskState kPlain{0755, std::nullopt};

// ---------------------------------------------------------------------------------------------
// Everything that must end before the directory is touched
// ---------------------------------------------------------------------------------------------

struct RefusalCase {
    // Also becomes the suffix of the generated test's name, so it must be unique in its suite and
    // made of letters and digits.
    const char* name;
    std::vector<std::string> args;
    // The whole standard output, except that kLinuxHelpStart is compared as a beginning only. The
    // test also derives the exit status from it: text starting with "Error: " means 2, anything
    // else 0.
    std::string expected;
};
// Without this GoogleTest would show the parameter as raw bytes in its messages.
void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class VeldrixRefuses : public Veldrix, public ::testing::WithParamInterface<RefusalCase> {};

// Several cases put valid switches such as +H before the argument that ends the run. The disk is
// checked afterwards because those switches must not have been applied while the rest was still
// being read.
TEST_P(VeldrixRefuses, PrintsItsMessageAndChangesNothing) {
    // The target of the two FILE.TXT cases; in the others it is a bystander that must stay
    // unchanged too.
    support::writeFile(drive / "FILE.TXT", "x");
    ::chmod((drive / "FILE.TXT").c_str(), 0644);
    support::RunResult r = veldrix(GetParam().args);
    // rfind with position 0 can match only at the very start, so this is a prefix test.
    if (GetParam().expected == kLinuxHelpStart)
        EXPECT_EQ(r.out.rfind(kLinuxHelpStart, 0), 0u) << r.out;
    else
        EXPECT_EQ(r.out, GetParam().expected);
    // Refusals are expected on standard output, as the comparison above shows, so standard error
    // stays empty even for them.
    EXPECT_EQ(r.err, "");
    // The help and the version are what was asked for; a bad switch or no such directory is a
    // refusal.
    EXPECT_EQ(r.status, GetParam().expected.rfind("Error: ", 0) == 0 ? 2 : 0);
    EXPECT_EQ(diskState(drive / "D"), kPlain);
    EXPECT_EQ(diskState(drive / "FILE.TXT"), (DiskState{0644, std::nullopt}));
}

// The last argument is the directory and those before it are switches: for c:\d +R the complaint
// is about C:\D as a switch, while +R alone is a missing directory. The first bad switch is the
// one reported, /h after the valid +R and -h. A /? anywhere wins even over an invalid switch, and
// bytes outside ASCII, such as \xe9, keep their value when letters are upper-cased.
INSTANTIATE_TEST_SUITE_P(
    Arguments, VeldrixRefuses,
    ::testing::Values(RefusalCase{"NoArguments", {}, kBanner + kUsage},
                      RefusalCase{"HelpAlone", {"/?"}, kBanner + kUsage},
                      RefusalCase{"HelpAfterASwitch", {"+R", "/?"}, kBanner + kUsage},
                      RefusalCase{"HelpBeforeTheDirectory", {"+H", "/?", "C:\\D"}, kBanner + kUsage},
                      RefusalCase{"HelpEvenAfterAnInvalidSwitch", {"+x", "C:\\D", "/?"}, kBanner + kUsage},
                      RefusalCase{"LongHelp", {"--help"}, kLinuxHelpStart},
                      RefusalCase{"LongHelpFirst", {"--help", "+H", "C:\\D"}, kLinuxHelpStart},
                      RefusalCase{"Version", {"--version"}, "veldrix " NUKO_VERSION "\n"},
                      RefusalCase{"VersionFirst", {"--version", "+H", "C:\\D"}, "veldrix " NUKO_VERSION "\n"},
                      RefusalCase{"LongHelpLast", {"+H", "C:\\D", "--help"}, kLinuxHelpStart},
                      RefusalCase{"VersionBetween", {"+H", "--version", "C:\\D"}, "veldrix " NUKO_VERSION "\n"},
                      RefusalCase{"UnknownLongOption",
                                  {"+H", "--recursive", "C:\\D"},
                                  "Error: unknown option --recursive (VELDRIX's switches begin with + or -; veldrix "
                                  "--help shows them)\n"},
                      RefusalCase{"InvalidSwitchShownUpperCased", {"+x", "C:\\D"}, invalidArgument("+X")},
                      RefusalCase{"InvalidSwitchAfterAValidOne", {"+R", "-h", "/h", "C:\\D"}, invalidArgument("/H")},
                      RefusalCase{"SwitchWithMoreText", {"+RH", "C:\\D"}, invalidArgument("+RH")},
                      RefusalCase{"OnlyAsciiLettersUpperCased", {"+\xe9\xe4r", "C:\\D"}, invalidArgument("+\xe9\xe4R")},
                      RefusalCase{"DirectoryFirstIsCheckedAsASwitch", {"c:\\d", "+R"}, invalidArgument("C:\\D")},
                      RefusalCase{"SwitchAloneIsTheDirectory", {"+R"}, notADirectory("+R")},
                      RefusalCase{"FileIsNoDirectory", {"C:\\FILE.TXT"}, notADirectory("C:\\FILE.TXT")},
                      RefusalCase{"FileIsNotChanged", {"+H", "+R", "C:\\FILE.TXT"}, notADirectory("C:\\FILE.TXT")},
                      RefusalCase{"MissingDirectory", {"+h", "C:\\missing"}, notADirectory("C:\\missing")},
                      RefusalCase{"MissingParent", {"C:\\no\\D"}, notADirectory("C:\\no\\D")},
                      RefusalCase{"UnmappedDrive", {"+H", "Q:\\D"}, notADirectory("Q:\\D")}),
    [](const auto& info) { return std::string(info.param.name); });

// Linux can hold directories whose names differ only in letter case: the one spelled as typed
// is meant, else the only other one; with several and none spelled so, none of them.
TEST_F(Veldrix, ADirectoryNameMeansOneSpellingOrNone) {
    // Two names that differ only in case, and one without a rival, cover the three outcomes.
    support::makeDir(drive / "Data");
    support::makeDir(drive / "DATA");
    support::makeDir(drive / "Other");
    // data is spelled like neither Data nor DATA, so the program must refuse instead of picking
    // one.
    EXPECT_EQ(veldrix({"+H", "C:\\data"}).out,
              "Error: C:\\data is ambiguous: several names differ from it only in letter case\n" + kUsage);
    EXPECT_EQ(veldrix({"+H", "C:\\Data"}).out, "");
    EXPECT_EQ(diskState(drive / "Data").dosattrib, dosattribText("0x2"));
    // The exact spelling chose Data; its twin must not have been changed along with it.
    EXPECT_EQ(diskState(drive / "DATA").dosattrib, std::nullopt);
    // A single match is enough whatever its case, and the line shows the name as typed, not as
    // stored.
    EXPECT_EQ(veldrix({"C:\\OTHER"}).out, "   D       C:\\OTHER\n");
}

// A link is an entry of its own: its target must not change through it.
TEST_F(Veldrix, LinkToADirectoryIsNoDirectory) {
    ASSERT_EQ(::symlink((drive / "D").c_str(), (drive / "LINK").c_str()), 0);
    support::RunResult r = veldrix({"+H", "+R", "C:\\LINK"});
    EXPECT_EQ(r.out, notADirectory("C:\\LINK"));
    // +H would show in the attribute and +R in the mode, so comparing the whole state covers both
    // switches.
    EXPECT_EQ(diskState(drive / "D"), kPlain);
}

// ---------------------------------------------------------------------------------------------
// The display line
// ---------------------------------------------------------------------------------------------

struct DisplayCase {
    const char* name;
    // Read-only is taken from here: 0555 lacks the owner's write permission and shows as R even
    // without an attribute.
    mode_t mode;
    const char* dosattrib;  // as Samba would have written it; null = none
    // The columns are fixed: counted from 0, A stands at 2, D at 3, S at 5, H at 6, R at 7, and
    // the name begins at 11. A letter not set leaves a space, so the others do not move.
    std::string expected;
};
void PrintTo(const DisplayCase& c, std::ostream* os) { *os << c.name; }

class VeldrixDisplays : public Veldrix, public ::testing::WithParamInterface<DisplayCase> {};

// Without switches the program only reports, so the state taken before the run must still hold
// after it.
TEST_P(VeldrixDisplays, LettersStandAtTheirPlaces) {
    setOnDisk(drive / "D", GetParam().mode, GetParam().dosattrib);
    DiskState before = diskState(drive / "D");
    support::RunResult r = veldrix({"C:\\D"});
    EXPECT_EQ(r.out, GetParam().expected);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(diskState(drive / "D"), before);
}

// The text is a sum of bits: 0x1 read-only, 0x2 hidden, 0x4 system, 0x20 archive. So 0x22 shows A
// and H, and 0x27 is all four.
INSTANTIATE_TEST_SUITE_P(Attributes, VeldrixDisplays,
                         ::testing::Values(DisplayCase{"Plain", 0755, nullptr, "   D       C:\\D\n"},
                                           DisplayCase{"HiddenArchived", 0755, "0x22", "  AD  H    C:\\D\n"},
                                           DisplayCase{"ReadOnly", 0555, nullptr, "   D   R   C:\\D\n"},
                                           DisplayCase{"System", 0755, "0x4", "   D S     C:\\D\n"},
                                           DisplayCase{"AllFour", 0555, "0x27", "  AD SHR   C:\\D\n"},
                                           DisplayCase{"ZeroText", 0755, "0x0", "   D       C:\\D\n"}),
                         [](const auto& info) { return std::string(info.param.name); });

struct TypedNameCase {
    const char* name;
    std::string cwd;
    // Serves as input and as the expected name in the output, so any normalising of case, slashes
    // or dots fails the test.
    std::string argument;
};
void PrintTo(const TypedNameCase& c, std::ostream* os) { *os << c.name; }

class VeldrixShowsTheNameAsTyped : public Veldrix, public ::testing::WithParamInterface<TypedNameCase> {};

TEST_P(VeldrixShowsTheNameAsTyped, AnySpellingOfTheDirectory) {
    support::makeDir(drive / "D/Inner");
    // A name made of printf conversions: it comes out unchanged only if it is printed as data and
    // not used as a format.
    support::makeDir(drive / "D/%s%n");
    support::RunResult r = veldrix({GetParam().argument}, GetParam().cwd);
    EXPECT_EQ(r.out, "   D       " + GetParam().argument + "\n");
}

// The first four spellings all lead to D/Inner; from the working directory D/Inner, ..\Inner goes
// up to D and back down.
INSTANTIATE_TEST_SUITE_P(Names, VeldrixShowsTheNameAsTyped,
                         ::testing::Values(TypedNameCase{"LowerCase", "", "c:\\d\\inner"},
                                           TypedNameCase{"ForwardSlashes", "", "C:/D/Inner"},
                                           TypedNameCase{"RelativeToTheWorkingDirectory", "D", "Inner"},
                                           TypedNameCase{"DotDot", "D/Inner", "..\\Inner"},
                                           TypedNameCase{"PercentSign", "", "C:\\D\\%s%n"}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// Changing attributes
// ---------------------------------------------------------------------------------------------

struct ChangeCase {
    const char* name;
    mode_t mode;
    const char* dosattrib;
    std::vector<std::string> switches;
    // State of the disk after the switches, starting from mode and dosattrib above.
    DiskState expected;
    // Just the 11 columns before the name; the test appends C:\D and the newline.
    std::string display;  // VELDRIX's own view afterwards
};
void PrintTo(const ChangeCase& c, std::ostream* os) { *os << c.name; }

class VeldrixChanges : public Veldrix, public ::testing::WithParamInterface<ChangeCase> {};

// The result is checked twice, directly on the disk and through a second run without switches, so
// that writing and reading must agree.
TEST_P(VeldrixChanges, SwitchesApplyInOrder) {
    setOnDisk(drive / "D", GetParam().mode, GetParam().dosattrib);
    std::vector<std::string> args = GetParam().switches;
    // Has to come last, since the program takes its final argument as the directory.
    args.push_back("C:\\D");
    support::RunResult r = veldrix(args);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(diskState(drive / "D"), GetParam().expected);
    EXPECT_EQ(veldrix({"C:\\D"}).out, GetParam().display + "C:\\D\n");
}

// Read-only changes the mode alone and creates no attribute. +H then -H on a directory without one
// leaves it absent, whereas clearing 0x26 bit by bit (0x4, 0x2, 0x20) ends in a written 0x0. Bits
// not named survive: 0x22 with -A becomes 0x2.
INSTANTIATE_TEST_SUITE_P(
    Switches, VeldrixChanges,
    ::testing::Values(
        ChangeCase{"ReadOnlyLowerCase", 0755, nullptr, {"+r"}, {0555, std::nullopt}, "   D   R   "},
        ChangeCase{"ReadOnlyCleared", 0555, nullptr, {"-R"}, {0755, std::nullopt}, "   D       "},
        ChangeCase{"Hidden", 0755, nullptr, {"+H"}, {0755, dosattribText("0x2")}, "   D  H    "},
        ChangeCase{"HiddenThenClearedStaysClear", 0755, nullptr, {"+H", "-H"}, kPlain, "   D       "},
        ChangeCase{
            "ClearedThenHiddenIsHidden", 0755, nullptr, {"-h", "+h"}, {0755, dosattribText("0x2")}, "   D  H    "},
        ChangeCase{"SystemAndArchive", 0755, nullptr, {"+S", "+a"}, {0755, dosattribText("0x24")}, "  AD S     "},
        ChangeCase{"ArchiveClearedKeepsHidden", 0755, "0x22", {"-A"}, {0755, dosattribText("0x2")}, "   D  H    "},
        ChangeCase{"AllCleared", 0755, "0x26", {"-S", "-H", "-A"}, {0755, dosattribText("0x0")}, "   D       "},
        ChangeCase{
            "UnchangedBitsStayAsRead", 0755, "0x24", {"+A", "-H"}, {0755, dosattribText("0x24")}, "  AD S     "}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Veldrix, ChangeKeepsTheTimeStamps) {
    // Access time first, then modification time. The nanoseconds are not zero, so a time restored
    // in whole seconds would be noticed.
    struct timespec times[2] = {{1000000000, 123456789}, {1100000001, 987654321}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (drive / "D").c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
    EXPECT_EQ(veldrix({"+H", "+S", "C:\\D"}).out, "");
    struct stat st {};
    ASSERT_EQ(::lstat((drive / "D").c_str(), &st), 0);
    // Only the modification time is compared; the access time may move when a directory is read.
    EXPECT_EQ(st.st_mtim.tv_sec, 1100000001);
    EXPECT_EQ(st.st_mtim.tv_nsec, 987654321);
}

// A directory may be named like a switch; as the last argument it is only the target.
TEST_F(Veldrix, DirectoryNamedLikeASwitchIsTheTarget) {
    support::makeDir(drive / "+A");
    ::chmod((drive / "+A").c_str(), 0755);
    // The name is relative to the drive's root, the default working directory.
    EXPECT_EQ(veldrix({"+H", "+A"}).out, "");
    // 0x2 alone proves that +A was not applied as a switch as well, which would have given 0x22.
    EXPECT_EQ(diskState(drive / "+A"), (DiskState{0755, dosattribText("0x2")}));
    EXPECT_EQ(veldrix({"+A"}).out, "   D  H    +A\n");
    EXPECT_EQ(diskState(drive / "D"), kPlain);
}

// After a bare "--" a --word is no long option: the directory --help is changed.
TEST_F(Veldrix, DirectoryNamedLongHelpIsTheTarget) {
    support::makeDir(drive / "--help");
    ::chmod((drive / "--help").c_str(), 0755);
    // Without the "--" the same last argument prints the Linux help, as the LongHelpLast case
    // expects.
    EXPECT_EQ(veldrix({"+H", "--", "--help"}).out, "");
    EXPECT_EQ(diskState(drive / "--help"), (DiskState{0755, dosattribText("0x2")}));
}

TEST_F(Veldrix, RelativeDirectoryIsChanged) {
    support::makeDir(drive / "D/Inner");
    ::chmod((drive / "D/Inner").c_str(), 0755);
    // Written in another case than Inner on purpose: relative names are also matched without
    // regard to case.
    EXPECT_EQ(veldrix({"+h", "inner"}, "D").out, "");
    EXPECT_EQ(diskState(drive / "D/Inner"), (DiskState{0755, dosattribText("0x2")}));
    // The working directory itself must not be mistaken for the target.
    EXPECT_EQ(diskState(drive / "D"), kPlain);
}

TEST_F(Veldrix, FailedWriteIsReported) {
    std::string why;
    // Mounting needs rights that not every test machine gives, so the test is skipped there
    // instead of failing.
    if (!support::readOnlyMountsWork(&why)) GTEST_SKIP() << "no read-only mount here: " << why;
    support::RunOptions options;
    // Makes the whole drive read-only for the program, so its write must fail whichever user runs
    // the tests.
    options.readOnlyMounts = {drive.path()};
    support::RunResult r = veldrix({"+H", "C:\\D"}, "", options);
    EXPECT_EQ(r.out, "Error: Cannot change attributes of directory C:\\D\n");
    // 1 stands for a change that was attempted and failed; arguments refused beforehand give 2.
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(diskState(drive / "D"), kPlain);
    // Displaying needs no write, so it must still work on the read-only drive.
    EXPECT_EQ(veldrix({"C:\\D"}, "", options).out, "   D       C:\\D\n");
}

}  // namespace
