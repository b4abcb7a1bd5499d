// Recoverable deletion: while DELDIR is set, NUKO's plain deletion puts each file into the
// freedesktop.org Trash of the file system that holds it, where trash-list, trash-restore and
// file managers find it. /F and every /O form never do, what NUKO prints stays the same, and a
// walk never enters the trash it fills.
#include "core_e2e/core.h"
#include "platform_io/private_mount.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <sstream>

namespace {

using core::summary;
namespace fs = std::filesystem;

// A program found along PATH, "" when it is not installed.
std::string tool(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
    for (std::string dir; std::getline(dirs, dir, ':');) {
        const std::string candidate = dir + "/" + name;
        if (!dir.empty() && access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return {};
}

// The names in a directory, sorted; none when it does not exist.
std::string names(const std::string& dir) {
    std::vector<std::string> found;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(dir, error)) found.push_back(entry.path().filename());
    std::sort(found.begin(), found.end());
    std::string text;
    for (const auto& name : found) text += (text.empty() ? "" : " ") + name;
    return text;
}

std::string realPath(const std::string& path) {
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) != nullptr ? resolved : path;
}

const std::string kUid = std::to_string(geteuid());

// Drive C: on a temporary directory; the home trash is C:\WORK\data\Trash, inside the tree a
// walk of C:\WORK goes through.
class Trash : public core::OnDrive {
protected:
    std::string homeTrash = at("WORK/data/Trash");

    support::RunOptions keeping() const {
        support::RunOptions options;
        options.env = {{"DELDIR", "1"}, {"HOME", at("home")}, {"XDG_DATA_HOME", at("WORK/data")}};
        return options;
    }
    support::RunResult keep(std::vector<std::string> args, support::RunOptions options) const {
        return nuko(std::move(args), "WORK", std::move(options));
    }
    support::RunResult keep(std::vector<std::string> args) const { return keep(std::move(args), keeping()); }

    // A trash-cli command with the same home trash; its lines that name this drive.
    std::string trashCli(const std::string& command, const std::vector<std::string>& args,
                         const std::string& input = "") const {
        support::RunOptions options = keeping();
        options.input = input;
        std::istringstream lines(support::run(tool(command), args, options).out);
        std::string kept;
        for (std::string line; std::getline(lines, line);)
            if (line.find(realPath(root.path())) != std::string::npos) kept += line + "\n";
        return kept;
    }
    static bool haveTrashCli(std::string& why) {
        why = "trash-cli (trash-list, trash-restore) is not installed";
        return !tool("trash-list").empty() && !tool("trash-restore").empty();
    }
};

const std::regex kListed("\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d (.*)\n");

TEST_F(Trash, AFileGoesToTheHomeTrashWithItsOriginalPlaceAndTheDateOfDeletion) {
    const std::string name = "Q1 50%+\xC3\xA9.txt";
    file("WORK/" + name, "quarterly");
    EXPECT_EQ(keep({name}).out, name + "\n" + summary(1, 0));
    EXPECT_FALSE(exists("WORK/" + name));
    EXPECT_EQ(support::readFile(homeTrash + "/files/" + name), "quarterly");
    const std::string info = support::readFile(homeTrash + "/info/" + name + ".trashinfo");
    const std::regex form("\\[Trash Info\\]\nPath=(.*)\nDeletionDate=\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\n");
    std::smatch match;
    ASSERT_TRUE(std::regex_match(info, match, form)) << info;
    EXPECT_EQ(match[1].str(), realPath(at("WORK")) + "/Q1%2050%25%2B%C3%A9.txt");
    struct stat status {};
    ASSERT_EQ(stat(homeTrash.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0700u);
}

// NAME.trashinfo must fit in 255 bytes, so a long name is cut in the trash, never inside a
// UTF-8 character; the info file keeps the whole original name.
TEST_F(Trash, ALongNameIsCutToFitItsInfoFile) {
    const std::string name = std::string(244, 'a') + "\xC3\xA9" + std::string(8, 'b');
    file(name, "long");
    EXPECT_EQ(nuko({name}, "", keeping()).out, name + "\n" + summary(1, 0));
    EXPECT_EQ(names(homeTrash + "/files"), std::string(244, 'a'));
    EXPECT_EQ(names(homeTrash + "/info"), std::string(244, 'a') + ".trashinfo");
    const std::string info = support::readFile(homeTrash + "/info/" + std::string(244, 'a') + ".trashinfo");
    EXPECT_NE(info.find("\nPath=" + realPath(root.path()) + "/" + std::string(244, 'a') + "%C3%A9bbbbbbbb\n"),
              std::string::npos)
        << info;
}

TEST_F(Trash, TrashListShowsTheFileAndTrashRestoreBringsItBackWithItsStamps) {
    std::string why;
    if (!haveTrashCli(why)) GTEST_SKIP() << why;
    file("WORK/report.txt", "the report");
    const timespec stamps[2] = {{981173106, 250000000}, {981173106, 789000000}};
    ASSERT_EQ(utimensat(AT_FDCWD, at("WORK/report.txt").c_str(), stamps, 0), 0);
    EXPECT_EQ(keep({"report.txt"}).out, "report.txt\n" + summary(1, 0));
    const std::string original = realPath(at("WORK")) + "/report.txt";
    const std::string listed = trashCli("trash-list", {});
    std::smatch match;
    ASSERT_TRUE(std::regex_match(listed, match, kListed)) << listed;
    EXPECT_EQ(match[1].str(), original);

    trashCli("trash-restore", {original}, "0\n");
    EXPECT_EQ(support::readFile(at("WORK/report.txt")), "the report");
    struct stat status {};
    ASSERT_EQ(stat(at("WORK/report.txt").c_str(), &status), 0);
    EXPECT_EQ(status.st_mtim.tv_sec, stamps[1].tv_sec);
    EXPECT_EQ(status.st_mtim.tv_nsec, stamps[1].tv_nsec);
    EXPECT_EQ(trashCli("trash-list", {}), "");
}

TEST_F(Trash, TheSameNameTwiceGivesTwoEntries) {
    file("WORK/a.txt", "first");
    EXPECT_EQ(keep({"a.txt"}).out, "a.txt\n" + summary(1, 0));
    file("WORK/a.txt", "second");
    EXPECT_EQ(keep({"a.txt"}).out, "a.txt\n" + summary(1, 0));
    EXPECT_EQ(names(homeTrash + "/info"), "a.txt.2.trashinfo a.txt.trashinfo");
    EXPECT_EQ(support::readFile(homeTrash + "/files/a.txt"), "first");
    EXPECT_EQ(support::readFile(homeTrash + "/files/a.txt.2"), "second");
    std::string why;
    if (!haveTrashCli(why)) GTEST_SKIP() << why;
    const std::string line = realPath(at("WORK")) + "/a.txt\n";
    const std::string listed = trashCli("trash-list", {});
    EXPECT_EQ(std::count(listed.begin(), listed.end(), '\n'), 2) << listed;
    EXPECT_TRUE(listed.ends_with(line) && listed.find(line) < listed.size() - line.size()) << listed;
}

// An overwritten file must never be kept anywhere, and /F asks for no recovery either.
TEST_F(Trash, ForcedAndOverwrittenDeletionsLeaveNothingInTheTrash) {
    for (const char* option : {"/F", "/O", "/O:\\000", "/O+", "/O-", "/O-:1"}) {
        file("WORK/x.txt", "secret");
        EXPECT_EQ(keep({"x.txt", option}).out, "x.txt\n" + summary(1, 0)) << option;
        EXPECT_FALSE(exists("WORK/x.txt")) << option;
        EXPECT_EQ(names(homeTrash + "/files"), "") << option;
        EXPECT_EQ(names(homeTrash + "/info"), "") << option;
    }
}

TEST_F(Trash, WithoutDeldirTheFileIsGoneAndNoTrashIsMade) {
    file("WORK/x.txt");
    support::RunOptions options = keeping();
    options.env.erase(options.env.begin());  // DELDIR
    EXPECT_EQ(keep({"x.txt"}, options).out, "x.txt\n" + summary(1, 0));
    EXPECT_FALSE(exists("WORK/x.txt"));
    EXPECT_FALSE(exists("WORK/data"));
}

// Only the name given moves: a hard link's other names keep the data, and a symbolic link goes
// into the trash as the link, leaving what it points to.
TEST_F(Trash, OnlyTheNameGivenMoves) {
    file("WORK/a.txt", "shared");
    ASSERT_EQ(link(at("WORK/a.txt").c_str(), at("other").c_str()), 0);
    file("target", "pointed to");
    ASSERT_EQ(symlink(at("target").c_str(), at("WORK/ln").c_str()), 0);
    EXPECT_EQ(keep({"a.txt", "ln", "/0"}).out, "a.txt\nln\n" + summary(2, 0));
    EXPECT_EQ(support::readFile(at("other")), "shared");
    EXPECT_EQ(support::readFile(homeTrash + "/files/a.txt"), "shared");
    EXPECT_EQ(support::readFile(at("target")), "pointed to");
    struct stat status {};
    ASSERT_EQ(lstat((homeTrash + "/files/ln").c_str(), &status), 0);
    EXPECT_TRUE(S_ISLNK(status.st_mode));
}

// The walk of C:\WORK passes the home trash over; only a name that points into it reaches it,
// and a file deleted there is deleted for good, not moved into the trash again.
TEST_F(Trash, AWalkNeverEntersTheTrashUnlessTheUserNamesIt) {
    file("WORK/old.txt");
    EXPECT_EQ(keep({"old.txt"}).out, "old.txt\n" + summary(1, 0));
    file("WORK/t/a.txt");
    file("WORK/b.txt");
    EXPECT_EQ(keep({"*", "/S", "/D"}).out, "t\\a.txt\nDirectory t removed\nb.txt\n" + summary(2, 1));
    EXPECT_EQ(names(homeTrash + "/files"), "a.txt b.txt old.txt");
    EXPECT_EQ(keep({"data\\Trash\\files\\old.txt"}).out, "data\\Trash\\files\\old.txt\n" + summary(1, 0));
    EXPECT_EQ(names(homeTrash + "/files"), "a.txt b.txt");
}

TEST_F(Trash, AReadOnlyMediumStillGivesTheWriteProtectMessage) {
    std::string why;
    if (!support::readOnlyMountsWork(&why)) GTEST_SKIP() << why;
    file("WORK/ro/a.txt");
    support::RunOptions options = keeping();
    options.readOnlyMounts = {at("WORK/ro")};
    EXPECT_EQ(keep({"ro\\a.txt"}, options).out, "ERROR: the media in drive C: seems to be write protected\n");
    EXPECT_TRUE(exists("WORK/ro/a.txt"));
    EXPECT_EQ(names(at("WORK/ro")), "a.txt");
    EXPECT_FALSE(exists("WORK/data/Trash/files/a.txt"));
}

// A file on another file system goes to the trash at that file system's top directory, with its
// place relative to it, never to the home trash; a later walk of the mount does not enter it.
TEST_F(Trash, AFileOnAnotherFileSystemGoesToItsTopDirectorysTrash) {
    const std::string mount = at("WORK/mnt");
    support::makeDir(mount);
    const std::string report = inPrivateMount(mount, "tmpfs", nullptr, [&] {
        support::writeFile(mount + "/sub/f.txt", "on tmpfs");
        std::string text = "run: " + keep({"mnt\\sub\\f.txt"}).out;
        const std::string trash = mount + "/.Trash-" + kUid;
        struct stat status {};
        stat(trash.c_str(), &status);
        text += "mode: " + std::to_string(status.st_mode & 07777) + "\n";
        text += "files: " + names(trash + "/files") + "\n";
        text += "info: " + support::readFile(trash + "/info/f.txt.trashinfo").substr(0, 28);
        text += "home: " + names(homeTrash + "/files") + "\n";
        std::string why;
        if (haveTrashCli(why)) {
            std::smatch match;
            const std::string listed = trashCli("trash-list", {});
            text += "listed: " + (std::regex_match(listed, match, kListed) ? match[1].str() : listed) + "\n";
        } else {
            text += "listed: " + realPath(mount) + "/sub/f.txt\n";
        }
        support::writeFile(mount + "/g.txt", "g");
        text += "walk: " + keep({"mnt\\*", "/S"}).out;
        text += "files: " + names(trash + "/files") + "\n";
        return text;
    });
    if (report.starts_with("skip: ")) GTEST_SKIP() << report;
    EXPECT_EQ(report, "run: mnt\\sub\\f.txt\n" + summary(1, 0) +
                          "mode: 448\n"
                          "files: f.txt\n"
                          "info: [Trash Info]\nPath=sub/f.txt\n"
                          "home: \n"
                          "listed: " +
                          realPath(mount) +
                          "/sub/f.txt\n"
                          "walk: mnt\\g.txt\n" +
                          summary(1, 0) + "files: f.txt g.txt\n");
}

// Which trash a top directory offers: the shared .Trash only when it is a real directory with
// the sticky bit, a trash directory only when it is this user's and closed to everyone else,
// and never through a link.
TEST_F(Trash, TheTopDirectorysTrashIsUsedOnlyWhenItIsSafe) {
    const std::string mount = at("WORK/mnt");
    support::makeDir(mount);
    const struct {
        const char* what;
        const char* setup;  // shell commands in the mount
        const char* where;  // where the file is afterwards
    } cases[] = {
        {"shared trash with the sticky bit", "mkdir -m 1777 .Trash", ".Trash/UID/files"},
        {"shared trash without it", "mkdir -m 0777 .Trash", ".Trash-UID/files"},
        {"shared trash as a link", "mkdir -m 1777 elsewhere && ln -s elsewhere .Trash", ".Trash-UID/files"},
        {"trash of another user", "mkdir -m 0777 .Trash-UID && chown 12345 .Trash-UID", "gone"},
        {"trash whose files are a link",
         "mkdir -p -m 0700 .Trash-UID/info elsewhere && ln -s ../elsewhere .Trash-UID/files", "gone"},
        // What lies in a trash is private: its directories are closed to group and others.
        {"trash open to others", "mkdir -m 0755 .Trash-UID", "gone"},
        {"trash whose files are open to others",
         "mkdir -m 0700 .Trash-UID && mkdir -m 0700 .Trash-UID/info && mkdir -m 0755 .Trash-UID/files", "gone"},
        {"shared trash whose own directory is open to others", "mkdir -m 1777 .Trash && mkdir -m 0755 .Trash/UID",
         ".Trash-UID/files"},
    };
    const std::string report = inPrivateMount(mount, "tmpfs", nullptr, [&] {
        std::string text;
        for (const auto& c : cases) {
            for (const auto& entry : fs::directory_iterator(mount)) fs::remove_all(entry.path());
            std::string setup = c.setup;
            for (std::size_t at; (at = setup.find("UID")) != std::string::npos;) setup.replace(at, 3, kUid);
            support::run("/bin/sh", {"-c", "cd " + mount + " && " + setup});
            support::writeFile(mount + "/f.txt", "f");
            text += c.what + std::string(": ") + keep({"mnt\\f.txt"}).out;
            std::string where = "gone";
            for (const char* place : {".Trash/UID/files", ".Trash-UID/files"}) {
                std::string dir = place;
                dir.replace(dir.find("UID"), 3, kUid);
                if (support::exists(mount + "/" + dir + "/f.txt")) where = place;
            }
            text +=
                where + ", elsewhere: " + names(mount + "/elsewhere") + ", home: " + names(homeTrash + "/files") + "\n";
        }
        return text;
    });
    if (report.starts_with("skip: ")) GTEST_SKIP() << report;
    std::string expected;
    for (const auto& c : cases)
        expected += c.what + std::string(": mnt\\f.txt\n") + summary(1, 0) + c.where + ", elsewhere: , home: \n";
    EXPECT_EQ(report, expected);
}

// The home trash is the user's own: used whatever its mode (mkdir -p makes it 0755), but never
// through a link nor when another user owns it. A file on its file system then goes nowhere
// (it is deleted), never into the trash at the top of the mount, which it would leave the home
// for.
TEST_F(Trash, TheHomeTrashIsTheUsersOwnWhateverItsModeAndNoTopTrashStandsInForIt) {
    const std::string mount = at("WORK/mnt");
    support::makeDir(mount);
    const struct {
        const char* what;
        const char* setup;  // shell commands in the mount, whose data/Trash is the home trash
        const char* where;  // where the file is afterwards
    } cases[] = {
        {"home trash made by mkdir -p", "mkdir -p data/Trash/files data/Trash/info", "data/Trash/files"},
        {"home trash open to everyone", "mkdir -p -m 0777 data/Trash/files data/Trash/info", "data/Trash/files"},
        {"home trash missing", "mkdir data", "data/Trash/files"},
        {"home trash of another user", "mkdir -p data/Trash && chown 12345 data/Trash", "gone"},
        {"home trash as a link", "mkdir -p data elsewhere/files elsewhere/info && ln -s ../elsewhere data/Trash",
         "gone"},
        {"home trash whose files are a link",
         "mkdir -p data/Trash/info elsewhere && ln -s ../../elsewhere data/Trash/files", "gone"},
    };
    const std::string report = inPrivateMount(mount, "tmpfs", nullptr, [&] {
        std::string text;
        for (const auto& c : cases) {
            for (const auto& entry : fs::directory_iterator(mount)) fs::remove_all(entry.path());
            support::run("/bin/sh", {"-c", "cd " + mount + " && " + std::string(c.setup)});
            support::writeFile(mount + "/f.txt", "f");
            support::RunOptions options = keeping();
            options.env.back().second = mount + "/data";
            text += c.what + std::string(": ") + keep({"mnt\\f.txt"}, options).out;
            std::string where = "gone";
            for (const std::string& place :
                 {std::string("data/Trash/files"), ".Trash-" + kUid + "/files", std::string("elsewhere")})
                if (support::exists(mount + "/" + place + "/f.txt")) where = place;
            text += where + ", top: " + names(mount + "/.Trash-" + kUid) + "\n";
        }
        return text;
    });
    if (report.starts_with("skip: ")) GTEST_SKIP() << report;
    std::string expected;
    for (const auto& c : cases)
        expected += c.what + std::string(": mnt\\f.txt\n") + summary(1, 0) + c.where + ", top: \n";
    EXPECT_EQ(report, expected);
}

}  // namespace
