// Every name a Linux tree holds is listed, matched and deleted, also one with a backslash
// (unpacked from a Windows archive, in a Wine prefix): it is one name, reached through the
// directory that listed it, never split into a directory and a file that may exist as well.
// Each is shown with its bytes.
#include "core_e2e/core.h"

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using core::summary;

class ListedNames : public core::OnDrive {
protected:
    // Beside each name with a backslash, the directory and file it would be split into.
    void SetUp() override {
        file("WORK/proj/sub/a\\b.txt", "listed");
        file("WORK/proj/sub/d.txt");
        file("WORK/proj/a\\b.txt", "outer");
        file("WORK/proj/a/b.txt", "inner");
        file("WORK/proj/e\\f\\.o", "object");
        file("WORK/proj/c\\d/e.txt");
    }
    std::string names(const std::string& relative) const {
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(at(relative)))
            found.push_back(entry.path().string().substr(at(relative).size() + 1));
        std::sort(found.begin(), found.end());
        std::string text;
        for (const auto& name : found) text += name + "\n";
        return text;
    }
};

// The lines of a walk of proj, in the order the walk takes the directories' entries: each
// listed name once, the directories emptied and removed. The dry run says the same.
TEST_F(ListedNames, AWalkDeletesEveryNameAndRemovesWhatItEmpties) {
    const support::RunResult dry = nuko({"--dry-run", "proj", "/S", "/D"});
    const support::RunResult real = nuko({"proj", "/S", "/D"});
    EXPECT_EQ(real.status, 0);
    EXPECT_EQ(dry.status, 0);
    EXPECT_FALSE(exists("WORK/proj"));
    for (const char* line : {"proj\\sub\\a\\b.txt\n", "proj\\sub\\d.txt\n", "Directory proj\\sub removed\n",
                             "proj\\a\\b.txt\n", "Directory proj\\a removed\n", "proj\\e\\f\\.o\n",
                             "proj\\c\\d\\e.txt\n", "Directory proj\\c\\d removed\n", "Directory proj removed\n"})
        EXPECT_NE(real.out.find(line), std::string::npos) << line << real.out;
    // proj\a\b.txt twice: the file in proj and the one in proj\a.
    EXPECT_NE(real.out.find("proj\\a\\b.txt\n"), real.out.rfind("proj\\a\\b.txt\n")) << real.out;
    EXPECT_TRUE(real.out.ends_with(summary(6, 4))) << real.out;
    std::string foretold = dry.out;
    for (std::size_t at; (at = foretold.find(" would be")) != std::string::npos;) foretold.erase(at, 9);
    EXPECT_EQ(foretold, real.out);
}

TEST_F(ListedNames, AMaskMatchesTheWholeNameAsListed) {
    EXPECT_EQ(nuko({"proj\\e*.o", "/S"}).out, "proj\\e\\f\\.o\n" + summary(1, 0));
    EXPECT_EQ(nuko({"proj\\a?b.txt"}).out, "proj\\a\\b.txt\n" + summary(1, 0));
    EXPECT_FALSE(exists("WORK/proj/a\\b.txt"));
    EXPECT_EQ(support::readFile(at("WORK/proj/a/b.txt")), "inner");
}

// /U: tests the name as listed: a\b.txt is excluded by a*, and not by b*.
TEST_F(ListedNames, AnExclusionTestsTheNameAsListed) {
    EXPECT_EQ(nuko({"proj\\*.txt", "/U:a*"}).out, "");
    EXPECT_TRUE(exists("WORK/proj/a\\b.txt"));
    EXPECT_EQ(nuko({"proj\\*.txt", "/U:b*"}).out, "proj\\a\\b.txt\n" + summary(1, 0));
    EXPECT_TRUE(exists("WORK/proj/a/b.txt"));
}

// /O+ gives the file its temporary name in the directory that listed it, not in proj\a.
TEST_F(ListedNames, RenameMoveStaysInTheListingDirectory) {
    EXPECT_EQ(nuko({"proj\\a?b.txt", "/O+"}).out, "proj\\a\\b.txt\n" + summary(1, 0));
    EXPECT_EQ(names("WORK/proj"), "a\na/b.txt\nc\\d\nc\\d/e.txt\ne\\f\\.o\nsub\nsub/a\\b.txt\nsub/d.txt\n");
    EXPECT_EQ(support::readFile(at("WORK/proj/a/b.txt")), "inner");
}

// The content of the coming files is searched ahead on other threads; each is still the file
// listed, under its whole name.
TEST_F(ListedNames, ContentSearchedAheadReachesTheListedFile) {
    for (int i = 0; i < 8; ++i) file("WORK/flat/x\\" + std::to_string(i) + ".dat", std::string(40000, 'n') + "needle");
    file("WORK/flat/x/0.dat", std::string(40000, 'n') + "needle");
    support::RunOptions options;
    options.env = {{"NUKO_THREADS", "4"}};
    const support::RunResult result = nuko({"flat\\*.dat", "/A:needle"}, "WORK", options);
    EXPECT_TRUE(result.out.ends_with(summary(8, 0))) << result.out;
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(names("WORK/flat"), "x\nx/0.dat\n");
}

// Into the trash under its whole name, with its original place as it was.
TEST_F(ListedNames, TheTrashKeepsTheWholeName) {
    support::RunOptions options;
    options.env = {{"DELDIR", "1"}, {"HOME", at("home")}, {"XDG_DATA_HOME", at("data")}};
    EXPECT_EQ(nuko({"proj\\a?b.txt"}, "WORK", options).out, "proj\\a\\b.txt\n" + summary(1, 0));
    EXPECT_EQ(support::readFile(at("data/Trash/files/a\\b.txt")), "outer");
    const std::string info = support::readFile(at("data/Trash/info/a\\b.txt.trashinfo"));
    EXPECT_NE(info.find("/WORK/proj/a%5Cb.txt\n"), std::string::npos) << info;
}

}  // namespace
