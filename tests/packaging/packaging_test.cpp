// What a packager and a Linux user get: `cmake --install` of this build puts exactly the two
// programs, their manual pages, their bash completions and the README in place, with or without DESTDIR; CPack makes a
// Debian package of them; the manual pages pass mandoc's lint and name every option.
#include <gtest/gtest.h>

#include "support/harness.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using support::RunResult;
using support::TempDir;

// Paths are relative to the install prefix. A plain install is compared with them as they stand,
// while the DESTDIR and Debian package tests put "usr/" in front. Whole sets are compared, so a
// file added to or dropped from the install rules fails those tests until this list agrees.
const std::set<std::string> kInstalled = {
    "bin/nuko",
    "bin/veldrix",
    "share/bash-completion/completions/nuko",
    "share/bash-completion/completions/veldrix",
    "share/doc/nuko-veldrix/README.md",
    "share/doc/nuko-veldrix/changelog.gz",
    "share/doc/nuko-veldrix/copyright",
    "share/man/man1/nuko.1.gz",
    "share/man/man1/veldrix.1.gz",
};

// Every file below root, as paths relative to it.
void listFiles(const std::string& root, const std::string& relative, std::set<std::string>& files) {
    // The first call passes an empty relative path, which opens the root itself. A directory that
    // cannot be opened adds no names, so a missing tree shows up as an empty set in the caller's
    // comparison.
    DIR* dir = ::opendir((root + "/" + relative).c_str());
    if (dir == nullptr) return;
    while (dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        // No slash goes in front at the top level, so the names come out as "bin" and then
        // "bin/nuko", the form kInstalled uses.
        const std::string path = relative.empty() ? name : relative + "/" + name;
        struct stat st {};
        // lstat does not follow links: a link to a directory is listed like a file and not
        // entered, so a loop of links cannot recurse without end. Directories themselves are not
        // listed, so an empty one leaves no trace.
        if (::lstat((root + "/" + path).c_str(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode))
            listFiles(root, path, files);
        else
            files.insert(path);
    }
    ::closedir(dir);
}

std::set<std::string> filesBelow(const std::string& root) {
    std::set<std::string> files;
    listFiles(root, "", files);
    return files;
}

// Where a tool is on PATH; empty when it is not there.
std::string findTool(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
    for (std::string dir; std::getline(dirs, dir, ':');) {
        const std::string candidate = dir + "/" + name;
        // The first match in PATH order wins, as in a shell. An empty element of PATH, which a
        // shell takes as the current directory, is passed over.
        if (!dir.empty() && ::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    // Callers take the empty string as "not installed" and mostly skip their test on it.
    return "";
}

// All three execute bits are required, not just the owner's: 0755 & 0111 is 0111 and passes, 0744
// & 0111 is 0100 and does not.
bool isExecutable(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && (st.st_mode & 0111) == 0111;
}

// cmake --install and CPack write their manifests into the build directory.
#define SKIP_UNLESS_BUILD_IS_WRITABLE() \
    if (::access(BUILD_DIR, W_OK) != 0) \
    GTEST_SKIP() << "installing writes into the build directory, which this user cannot write: " << BUILD_DIR

TEST(Install, PutsExactlyTheProgramsPagesCompletionsAndReadme) {
    // The macro expands to an if around GTEST_SKIP, which returns from the enclosing function. It
    // therefore has to stand in the test body itself; in a helper it would leave only the helper.
    SKIP_UNLESS_BUILD_IS_WRITABLE();
    TempDir prefix;
    const RunResult install = support::run(CMAKE_BINARY, {"--install", BUILD_DIR, "--prefix", prefix.path()});
    ASSERT_EQ(install.status, 0) << install.out << install.err;
    EXPECT_EQ(filesBelow(prefix.path()), kInstalled);
    EXPECT_TRUE(isExecutable(prefix / "bin/nuko"));
    // NUKO_VERSION has to be a string literal, since it is joined with its neighbours at compile
    // time. Running the program from the prefix also shows that it starts from its installed
    // place.
    EXPECT_EQ(support::run(prefix / "bin/nuko", {"--version"}).out, "nuko " NUKO_VERSION "\n");
    EXPECT_EQ(support::run(prefix / "bin/veldrix", {"--version"}).out, "veldrix " NUKO_VERSION "\n");
}

TEST(Install, DestdirStagesUnderThePrefix) {
    SKIP_UNLESS_BUILD_IS_WRITABLE();
    TempDir stage;
    support::RunOptions options;
    // CMake puts DESTDIR in front of the absolute prefix, so bin/nuko lands in the stage as
    // usr/bin/nuko and the real /usr is left alone.
    options.env = {{"DESTDIR", stage.path()}};
    const RunResult install = support::run(CMAKE_BINARY, {"--install", BUILD_DIR, "--prefix", "/usr"}, options);
    ASSERT_EQ(install.status, 0) << install.out << install.err;
    std::set<std::string> expected;
    for (const std::string& file : kInstalled) expected.insert("usr/" + file);
    EXPECT_EQ(filesBelow(stage.path()), expected);
}

// Field of `dpkg-deb -f`, without its line end.
std::string debField(const std::string& dpkgDeb, const std::string& package, const std::string& field) {
    // The exit status is not looked at. A field the package lacks prints nothing, and the empty
    // string then fails the caller's check.
    std::string value = support::run(dpkgDeb, {"-f", package, field}).out;
    while (!value.empty() && value.back() == '\n') value.pop_back();
    return value;
}

TEST(Package, DebianPackageHoldsTheProgramsAndNamesItsDependencies) {
    const std::string dpkgDeb = findTool("dpkg-deb");
    const std::string dpkg = findTool("dpkg");
    if (dpkgDeb.empty() || dpkg.empty()) GTEST_SKIP() << "no dpkg-deb here: not a Debian system";
    if (findTool("dpkg-shlibdeps").empty())
        GTEST_SKIP() << "dpkg-shlibdeps is missing (apt-get install dpkg-dev), which finds the package's dependencies";
    SKIP_UNLESS_BUILD_IS_WRITABLE();
    TempDir out;
    // The configuration comes from the test build, while -B sends the package to a temporary
    // directory, so no package of an earlier run can be taken for this one.
    const RunResult cpack = support::run(
        CPACK_BINARY, {"--config", std::string(BUILD_DIR) + "/CPackConfig.cmake", "-G", "DEB", "-B", out.path()});
    ASSERT_EQ(cpack.status, 0) << cpack.out << cpack.err;

    // The architecture becomes part of the file name looked for below, so its line end has to go
    // first. With amd64 the name ends in "_amd64.deb".
    std::string architecture = support::run(dpkg, {"--print-architecture"}).out;
    while (!architecture.empty() && architecture.back() == '\n') architecture.pop_back();
    const std::string package = out / ("nuko-veldrix_" NUKO_VERSION "_" + architecture + ".deb");
    ASSERT_TRUE(support::exists(package)) << cpack.out;

    std::set<std::string> listed;
    std::istringstream contents(support::run(dpkgDeb, {"--contents", package}).out);
    for (std::string line; std::getline(contents, line);) {
        // The listing looks like that of tar -tv, with lines such as "-rwxr-xr-x root/root ...
        // ./usr/bin/nuko". The match starts at the space, so adding 3 skips " ./" and leaves
        // "usr/bin/nuko". A leading '-' marks a regular file, which keeps directories out of the
        // set.
        const std::size_t path = line.find(" ./");
        if (path != std::string::npos && line[0] == '-') listed.insert(line.substr(path + 3));
    }
    std::set<std::string> expected;
    for (const std::string& file : kInstalled) expected.insert("usr/" + file);
    EXPECT_EQ(listed, expected);

    EXPECT_EQ(debField(dpkgDeb, package, "Package"), "nuko-veldrix");
    EXPECT_EQ(debField(dpkgDeb, package, "Version"), NUKO_VERSION);
    EXPECT_EQ(debField(dpkgDeb, package, "Architecture"), architecture);
    EXPECT_NE(debField(dpkgDeb, package, "Maintainer").find('@'), std::string::npos);
    EXPECT_NE(debField(dpkgDeb, package, "Depends").find("libc6"), std::string::npos);
    // rfind with position 0 can match only at the start, so this asks for a prefix; the longer
    // text that follows the synopsis is left open.
    EXPECT_EQ(debField(dpkgDeb, package, "Description").rfind("extended file deleter", 0), 0u);
}

// ---------------------------------------------------------------------------------------------
// The package of the release build, as Debian's tools judge it
// ---------------------------------------------------------------------------------------------

// Holds an exclusive lock on a file for as long as it lives.
class FileLock {
public:
    // flock waits until any other holder lets go. The lock belongs to the open file, so O_CLOEXEC
    // matters: a program started meanwhile does not inherit the descriptor and cannot keep the
    // lock held after this object is gone.
    explicit FileLock(const std::string& path) : fd_(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644)) {
        if (fd_ >= 0) ::flock(fd_, LOCK_EX);
    }
    ~FileLock() {
        // Closing the descriptor gives up the lock. The file stays on disk, so the next run locks
        // the same one.
        if (fd_ >= 0) ::close(fd_);
    }
    // A copy would close the same descriptor a second time and end the lock while the other object
    // still counts on it.
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

private:
    int fd_;
};

// The release build (hardened; the tests' own build has the sanitizers instead), built from the
// sources into the test build's release-package/ and packaged there, and the package unpacked
// for each test program. The build is kept between runs and the tests take turns at it, so
// only the first one pays for it.
class ReleasePackage : public ::testing::Test {
protected:
    // Runs once, before the first test of the suite, and leaves its outcome in the static members:
    // why_ for a reason to skip, failure_ for the output of failed steps, package_ and tree_ for
    // what was made. SetUp turns these into a skip or a failure for each test.
    static void SetUpTestSuite() {
        if (findTool("dpkg-deb").empty() || findTool("dpkg-shlibdeps").empty()) {
            why_ = "dpkg-deb or dpkg-shlibdeps is missing (apt-get install dpkg-dev): no package can be made";
            return;
        }
        if (::access(BUILD_DIR, W_OK) != 0) {
            why_ = std::string("the release build goes into the build directory, which this user cannot write: ") +
                   BUILD_DIR;
            return;
        }
        dir_ = new TempDir;
        const std::string place = std::string(BUILD_DIR) + "/release-package";
        support::makeDir(place);
        // Held until this function returns, so it covers configuring, building, packaging and
        // copying the package out. The lock file lies beside the release-package directory, not in
        // it.
        FileLock lock(place + ".lock");
        const std::string build = place + "/build";
        const std::string out = place + "/out";
        const RunResult configure =
            support::run(CMAKE_BINARY, {"-S", SOURCE_DIR, "-B", build, "-DCMAKE_BUILD_TYPE=Release"});
        const RunResult made = support::run(CMAKE_BINARY, {"--build", build, "-j", "8"});
        const RunResult packed =
            support::run(CPACK_BINARY, {"--config", build + "/CPackConfig.cmake", "-G", "DEB", "-B", out});
        // The three steps have all run by now, whatever the earlier ones returned; the output of
        // each one that failed is gathered for SetUp to print when there is no package.
        for (const RunResult* step : {&configure, &made, &packed})
            if (step->status != 0) failure_ += step->out + step->err;
        const std::string tree = *dir_ / "tree";
        support::makeDir(tree);
        for (const std::string& file : filesBelow(out)) {
            // Only files directly in the output directory count, because CPack keeps its working
            // tree below it. The length is tested before substr, since size() - 4 would wrap round
            // for a shorter name and substr would throw.
            if (file.find('/') != std::string::npos || file.size() < 4 || file.substr(file.size() - 4) != ".deb")
                continue;
            // The tests work on a copy of their own, because once the lock is released another run
            // may write to the shared output directory.
            package_ = *dir_ / file;
            support::writeFile(package_, support::readFile(out + "/" + file));
        }
        // tree_ is set only after a successful unpacking, so an empty tree_ beside a filled
        // package_ tells SetUp that dpkg-deb -x failed.
        if (!package_.empty() && support::run(findTool("dpkg-deb"), {"-x", package_, tree}).status == 0) tree_ = tree;
    }
    static void TearDownTestSuite() {
        // dir_ is still null when the set-up returned early, and deleting a null pointer does
        // nothing.
        delete dir_;
        dir_ = nullptr;
    }
    void SetUp() override {
        // The skip has to come first: when why_ is set nothing was built, package_ is empty too,
        // and the next check would report a failure.
        if (!why_.empty()) GTEST_SKIP() << why_;
        ASSERT_FALSE(package_.empty()) << failure_;
        ASSERT_FALSE(tree_.empty()) << "dpkg-deb -x " << package_;
    }

    // Static because GoogleTest makes a new fixture object for each test, while the build and the
    // unpacked package serve them all.
    static inline TempDir* dir_ = nullptr;
    static inline std::string why_, failure_, package_, tree_;
};

TEST_F(ReleasePackage, LintianFindsNoErrorAndNoWarning) {
    const std::string lintian = findTool("lintian");
    if (lintian.empty()) GTEST_SKIP() << "lintian is not installed (apt-get install lintian)";
    const RunResult result = support::run(lintian, {package_});
    std::istringstream lines(result.out + result.err);
    // Lintian starts each finding with its severity, so only errors and warnings fail here; lines
    // with other prefixes pass.
    for (std::string line; std::getline(lines, line);)
        EXPECT_TRUE(line.rfind("E: ", 0) != 0 && line.rfind("W: ", 0) != 0) << line;
    // A run that found a licence, a changelog and hardened programs, not one that failed.
    EXPECT_EQ(result.status, 0) << result.out << result.err;
}

// What lintian's hardening tags look at, seen directly: every symbol bound at start, the
// checked forms of the buffer calls, a position-independent program, and no section that
// only the compiler or a debugger wants.
TEST_F(ReleasePackage, ProgramsAreHardenedAndStripped) {
    const std::string readelf = findTool("readelf");
    if (readelf.empty()) GTEST_SKIP() << "readelf is not installed (apt-get install binutils)";
    for (const char* program : {"usr/bin/nuko", "usr/bin/veldrix"}) {
        SCOPED_TRACE(program);
        const std::string path = tree_ + "/" + program;
        const std::string dynamic = support::run(readelf, {"-d", "-W", path}).out;
        EXPECT_NE(dynamic.find("BIND_NOW"), std::string::npos) << dynamic;
        EXPECT_NE(dynamic.find("PIE"), std::string::npos) << dynamic;
        // The dynamic symbol table survives stripping, because the loader needs it, so the
        // functions taken from the C library can still be read there.
        const std::string symbols = support::run(readelf, {"--dyn-syms", "-W", path}).out;
        EXPECT_NE(symbols.find("_chk"), std::string::npos) << "no checked buffer call";
        EXPECT_NE(symbols.find("__stack_chk_fail"), std::string::npos) << "no stack protection";
        const std::string headers = support::run(readelf, {"-l", "-W", path}).out;
        // This segment marks the data the loader makes read-only after relocation. Together with
        // BIND_NOW it takes in the table of function addresses, as none is left to be resolved
        // later.
        EXPECT_NE(headers.find("GNU_RELRO"), std::string::npos);
        const std::string sections = support::run(readelf, {"-S", "-W", path}).out;
        // The spaces are part of the match: " .note " finds a section of just that name and not
        // .note.gnu.build-id, while " .debug_" has no closing space and so finds every section
        // whose name starts that way.
        for (const char* unneeded : {" .comment ", " .note ", " .debug_", " .symtab "})
            EXPECT_EQ(sections.find(unneeded), std::string::npos) << unneeded;
    }
}

// The licence: MIT, in the form Debian reads, with the text of the LICENSE at the root.
TEST_F(ReleasePackage, CarriesTheLicenceAndTheChangelog) {
    const std::string copyright = support::readFile(tree_ + "/usr/share/doc/nuko-veldrix/copyright");
    EXPECT_EQ(copyright.rfind("Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n", 0), 0u);
    EXPECT_NE(copyright.find("\nCopyright: 2026 NUKO and VELDRIX contributors\nLicense: Expat\n"), std::string::npos);
    EXPECT_NE(copyright.find("\n Permission is hereby granted, free of charge,"), std::string::npos);
    EXPECT_NE(copyright.find("\n .\n THE SOFTWARE IS PROVIDED \"AS IS\""), std::string::npos);
    const std::string licence = support::readFile(std::string(SOURCE_DIR) + "/LICENSE");
    EXPECT_EQ(licence.rfind("MIT License\n\nCopyright (c) 2026 NUKO and VELDRIX contributors\n", 0), 0u);
    // With sh -c, the first argument after the script becomes $0. The path is thus handed over as
    // an argument and needs no quoting of its own.
    const RunResult changelog =
        support::run("/bin/sh", {"-c", "gzip -dc \"$0\"", tree_ + "/usr/share/doc/nuko-veldrix/changelog.gz"});
    // A Debian changelog opens with its newest entry, so this fails when the version is raised
    // without a new entry.
    EXPECT_EQ(changelog.out.rfind("nuko-veldrix (" NUKO_VERSION ") ", 0), 0u) << changelog.out;
}

// The order matters: NameEveryOptionAndTheSectionsAUserLooksFor takes the NUKO page as element 0
// and the VELDRIX page as element 1.
const std::string kPages[] = {std::string(SOURCE_DIR) + "/man/nuko.1", std::string(SOURCE_DIR) + "/man/veldrix.1"};

TEST(ManualPages, PassMandocLintWithoutAWarning) {
    const std::string mandoc = findTool("mandoc");
    if (mandoc.empty())
        GTEST_SKIP() << "mandoc is not installed (apt-get install mandoc), so the pages cannot be linted";
    for (const std::string& page : kPages) {
        const RunResult lint = support::run(mandoc, {"-T", "lint", "-W", "warning", page});
        EXPECT_EQ(lint.status, 0) << page;
        EXPECT_EQ(lint.out + lint.err, "") << page;
    }
}

// The page as a reader sees it, without the overstrike of bold and underlined text.
std::string rendered(const std::string& mandoc, const std::string& page) {
    // The wide setting keeps long option forms on one line; broken across two, they would not be
    // found by the plain searches below.
    const std::string text = support::run(mandoc, {"-T", "ascii", "-O", "width=200", page}).out;
    std::string plain;
    for (char c : text) {
        // Bold is written as the letter, a backspace and the letter again, underlining as "_", a
        // backspace and the letter. Dropping the character before each backspace turns "N\bNA\bA"
        // into "NA".
        if (c == '\b') {
            if (!plain.empty()) plain.pop_back();
        } else {
            plain += c;
        }
    }
    return plain;
}

TEST(ManualPages, NameEveryOptionAndTheSectionsAUserLooksFor) {
    const std::string mandoc = findTool("mandoc");
    if (mandoc.empty()) GTEST_SKIP() << "mandoc is not installed (apt-get install mandoc), so the pages cannot be read";
    const std::vector<std::string> sections = {"SYNOPSIS", "ENVIRONMENT", "EXIT STATUS", "EXAMPLES", "SEE ALSO"};
    const std::string nuko = rendered(mandoc, kPages[0]);
    // find compares literally, so the brackets and the question mark are plain characters here and
    // the page has to spell each form just like this.
    for (const char* word : {"/A:searchstring",
                             "/B:[operator]filesize",
                             "/D",
                             "/EA[:name]",
                             "/F",
                             "/I",
                             "/L",
                             "/N",
                             "/O[:pattern]",
                             "/O+[:pattern]",
                             "/O-[:bytes]",
                             "/P",
                             "/Q",
                             "/R",
                             "/S",
                             "/T:[operator]year[-month[-day[-hours[-minutes]]]]",
                             "/U:filename",
                             "/X",
                             "/Y",
                             "/0",
                             "/?",
                             "--help",
                             "--version",
                             "@-",
                             "/dev/tty",
                             "NUKO-DEFAULT-OPTIONS",
                             "OS2_DRIVES",
                             "DELDIR",
                             "TMP",
                             "FILES",
                             "SECURITY CONSIDERATIONS"})
        EXPECT_NE(nuko.find(word), std::string::npos) << word;
    const std::string veldrix = rendered(mandoc, kPages[1]);
    for (const char* word : {"+R, -R", "+H, -H", "+S, -S", "+A, -A", "/?", "--help", "--version", "OS2_DRIVES"})
        EXPECT_NE(veldrix.find(word), std::string::npos) << word;
    for (const std::string& section : sections) {
        // The line feeds on both sides ask for a heading alone on its line at the left margin; the
        // same words within a sentence do not count.
        EXPECT_NE(nuko.find("\n" + section + "\n"), std::string::npos) << section;
        EXPECT_NE(veldrix.find("\n" + section + "\n"), std::string::npos) << section;
    }
}

}  // namespace
