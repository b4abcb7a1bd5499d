// A dry run (--dry-run) goes through the whole selection and changes nothing: it prints the
// lines of the real run, in their order, with "would be" in the directory lines and the
// summary, and the tree is byte for byte as it was: contents, modes, stamps, extended
// attributes and inode numbers. The real run that follows proves the lines right.
#include "select_e2e/files.h"
#include "support/xattrs.h"

#include <sys/xattr.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>

namespace {

using selecte2e::setLastWrite;

// Everything a change could touch, for every entry of the tree but the time of last access
// (the content search reads files, and reading may move it).
std::map<std::string, std::string> snapshot(const std::string& top) {
    std::map<std::string, std::string> entries;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(top)) {
        const std::string path = entry.path().string();
        struct stat status {};
        if (::lstat(path.c_str(), &status) != 0) continue;
        std::ostringstream record;
        record << "ino " << status.st_ino << " mode " << std::oct << status.st_mode << std::dec << " size "
               << status.st_size << " mtime " << status.st_mtim.tv_sec << "." << status.st_mtim.tv_nsec << " ctime "
               << status.st_ctim.tv_sec << "." << status.st_ctim.tv_nsec;
        char names[4096];
        const ssize_t length = ::llistxattr(path.c_str(), names, sizeof names);
        for (ssize_t at = 0; at < length; at += ssize_t(std::strlen(names + at)) + 1) {
            char value[1024];
            const ssize_t size = ::lgetxattr(path.c_str(), names + at, value, sizeof value);
            record << " xattr " << (names + at) << "=" << std::string(value, size > 0 ? std::size_t(size) : 0);
        }
        if (S_ISREG(status.st_mode)) record << " data " << support::readFile(path);
        entries[path] = record.str();
    }
    return entries;
}

// The real run's lines, from those of the dry run.
std::string asRealRun(std::string lines) {
    for (const auto& [dry, real] : {std::pair<std::string, std::string>{" would be removed\n", " removed\n"},
                                    {" would be deleted", " deleted"}}) {
        for (std::size_t at = lines.find(dry); at != std::string::npos; at = lines.find(dry, at)) {
            lines.replace(at, dry.size(), real);
            at += real.size();
        }
    }
    return lines;
}

class DryRun : public ::testing::Test {
protected:
    support::TempDir drive;

    std::string at(const std::string& relative) const { return drive / relative; }
    void file(const std::string& relative, const std::string& content, bool old = true) {
        support::writeFile(at(relative), content);
        if (old) setLastWrite(at(relative), {2001, 6, 1, 12, 0, 0});
    }

    // Files that every selection lets through, and beside each the one that a single condition
    // keeps, across directories that become empty, stay full, or are read-only.
    void SetUp() override {
        file("WORK/tree/a.log", "the password");
        file("WORK/tree/new.log", "the password", false);                // written now
        file("WORK/tree/big.log", std::string(5000, 'x') + "password");  // too big
        file("WORK/tree/plain.log", "nothing");                          // lacks the string
        file("WORK/tree/keep.doc", "the password");                      // excluded
        file("WORK/tree/ro.log", "the password");                        // read-only, deleted under /R
        ::chmod(at("WORK/tree/ro.log").c_str(), 0444);
        file("WORK/tree/sub/b.log", "password");
        file("WORK/tree/sub/deep/c.log", "password");
        file("WORK/tree/emptied/d.log", "password");
        support::makeDir(at("WORK/tree/empty"));
        support::makeDir(at("WORK/tree/locked"));
        ::chmod(at("WORK/tree/locked").c_str(), 0555);  // a read-only directory stays without /Y
        support::setEa(at("WORK/tree/a.log"), "COMMENT", "old");
        support::setEa(at("WORK/tree/sub/b.log"), "COMMENT", "kept");
        support::setEa(at("WORK/tree/plain.log"), "COMMENT", "plain");
    }

    support::RunResult nuko(std::vector<std::string> args) {
        args.push_back("/N");
        support::RunOptions options = selecte2e::localTime();
        return support::runOnDrive(support::kNuko, drive, args, "WORK", options);
    }

    // The dry run changes nothing and says what the real run then does.
    void expectDryRunForetells(const std::vector<std::string>& options, const std::string& summaryWords) {
        std::vector<std::string> dry = {"--dry-run", "tree"};
        dry.insert(dry.end(), options.begin(), options.end());
        std::vector<std::string> real = {"tree"};
        real.insert(real.end(), options.begin(), options.end());

        const auto before = snapshot(at("WORK"));
        const support::RunResult foretold = nuko(dry);
        EXPECT_EQ(snapshot(at("WORK")), before);
        EXPECT_NE(foretold.out.find(summaryWords), std::string::npos) << foretold.out;
        EXPECT_EQ(nuko(real).out, asRealRun(foretold.out));
    }
};

TEST_F(DryRun, EverySelectionDeletingFilesWithRenameMove) {
    expectDryRunForetells({"/T:LT2020", "/B:LT1000", "/A:password", "/U:*.DOC", "/R", "/S", "/D", "/O+"},
                          "5 files and 4 directories would be deleted\n");
    for (const char* kept : {"new.log", "big.log", "plain.log", "keep.doc", "locked"})
        EXPECT_TRUE(support::exists(at(std::string("WORK/tree/") + kept))) << kept;
    for (const char* gone : {"a.log", "ro.log", "sub", "emptied", "empty"})
        EXPECT_FALSE(support::exists(at(std::string("WORK/tree/") + gone))) << gone;
}

TEST_F(DryRun, EverySelectionRemovingExtendedAttributes) {
    expectDryRunForetells({"/T:LT2020", "/B:LT1000", "/U:*.DOC", "/R", "/S", "/D", "/EA"},
                          "Extended attributes of 3 files would be deleted, 1 directories would be deleted\n");
    EXPECT_EQ(support::userEas(at("WORK/tree/a.log")), std::vector<std::string>{});
    EXPECT_TRUE(support::exists(at("WORK/tree/sub/deep/c.log")));
}

// The lines of one directory the dry run would remove and of the files in it, exactly; with /L
// nothing at all, as the real run under /L prints nothing.
TEST_F(DryRun, LinesAsTheRealRunPrintsThem) {
    EXPECT_EQ(nuko({"--dry-run", "tree\\emptied", "/D"}).out,
              "tree\\emptied\\d.log\nDirectory tree\\emptied would be removed\n"
              "1 files and 1 directories would be deleted\n");
    EXPECT_EQ(nuko({"--dry-run", "tree\\emptied", "/D", "/L"}).out, "");
    EXPECT_TRUE(support::exists(at("WORK/tree/emptied/d.log")));
}

// What one name would delete is gone for the names after it, as in the real run: no line twice,
// and a directory that holds only such entries counts as empty.
TEST_F(DryRun, WhatANameWouldDeleteIsGoneForTheNextNames) {
    const std::vector<std::string> names = {"tree\\emptied\\d.log",
                                            ".\\tree\\emptied",
                                            "tree\\sub\\*.log",
                                            "tree\\sub\\b.log",
                                            "tree",
                                            "/S",
                                            "/D",
                                            "/A:password",
                                            "/X"};
    std::vector<std::string> dry = names;
    dry.insert(dry.begin(), "--dry-run");
    const auto before = snapshot(at("WORK"));
    const support::RunResult foretold = nuko(dry);
    EXPECT_EQ(snapshot(at("WORK")), before);
    EXPECT_EQ(nuko(names).out, asRealRun(foretold.out));
    EXPECT_EQ(foretold.out.find("d.log"), foretold.out.rfind("d.log")) << foretold.out;
}

}  // namespace
