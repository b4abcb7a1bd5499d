// The dry run is the real run: on trees made at random (from fixed seeds) with every kind of
// entry a Linux tree holds, and for many selections, the dry run on one copy prints exactly the
// lines, in their order, and ends with the status of the real run on another: names with
// backslashes and line feeds, twins that differ in letter case, read-only files, files with a
// second name, links, FIFOs, empty directories and ones that empty, and entries the file
// system refuses to change (immutable).
#include "select_e2e/files.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

const std::vector<std::string> kNames = {
    "a.txt",   "A.TXT", "b.o", "c\\d.txt",   "e\\f\\.o", "line\nfeed.txt", "x y.txt",  "noext",
    ".hidden", "Ab",    "aB",  "needle.txt", "c",        "d.txt",          "\xff.bin",
};

// Sets the immutable bit, which forbids every change even to root; false where the file system
// has none.
bool makeImmutable(const std::string& path, bool directory) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | (directory ? O_DIRECTORY : 0));
    if (fd < 0) return false;
    int flags = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags |= FS_IMMUTABLE_FL;
    done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    ::close(fd);
    return done;
}

// One tree, the same for the same seed: made twice, it is made twice alike, in the same order.
class TreeMaker {
public:
    explicit TreeMaker(unsigned seed) : random_(seed) {}

    void make(const std::string& dir, int depth) {
        support::makeDir(dir);
        std::set<std::string> taken;
        const int entries = pick(depth == 0 ? 4 : 1, 6);
        std::vector<std::pair<std::string, bool>> immutable;  // made last, once the directory is full
        for (int i = 0; i < entries; ++i) {
            const std::string name = kNames[std::size_t(pick(0, int(kNames.size()) - 1))];
            if (!taken.insert(name).second) continue;
            const std::string path = dir + "/" + name;
            switch (pick(0, 11)) {
            case 0:
            case 1:
            case 2: support::writeFile(path, pick(0, 1) ? "a needle" : "hay"); break;
            case 3:
                support::writeFile(path, "a needle");
                ::chmod(path.c_str(), 0444);
                break;
            case 4: ::symlink(pick(0, 1) ? "a.txt" : "..", path.c_str()); break;
            case 5: ::mkfifo(path.c_str(), 0644); break;
            case 6:
                if (!lastFile_.empty()) {
                    ::link(lastFile_.c_str(), path.c_str());
                    break;
                }
                support::writeFile(path, "hay");
                break;
            case 7: support::makeDir(path); break;
            case 8:
                support::writeFile(path, "a needle");
                immutable.push_back({path, false});
                break;
            case 9:
                if (depth < 2) {
                    make(path, depth + 1);
                    immutable.push_back({path, true});
                    break;
                }
                support::makeDir(path);
                break;
            default:
                if (depth < 3) {
                    make(path, depth + 1);
                } else {
                    support::writeFile(path, "hay");
                }
                if (pick(0, 3) == 0) ::chmod(path.c_str(), 0555);
                break;
            }
            struct stat status {};
            if (::lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode)) lastFile_ = path;
        }
        for (const auto& [path, directory] : immutable)
            immutableMade_ = makeImmutable(path, directory) || immutableMade_;
    }
    bool immutableMade() const { return immutableMade_; }

private:
    int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }
    std::mt19937 random_;
    std::string lastFile_;
    bool immutableMade_ = false;
};

std::string asRealRun(std::string lines) {
    for (const std::string dry : {" would be removed\n", " would be deleted"}) {
        const std::string real = dry == " would be removed\n" ? " removed\n" : " deleted";
        for (std::size_t at = lines.find(dry); at != std::string::npos; at = lines.find(dry, at)) {
            lines.replace(at, dry.size(), real);
            at += real.size();
        }
    }
    return lines;
}

const std::vector<std::vector<std::string>> kSelections = {
    {"t", "/S", "/D"},
    {"t\\*.txt", "/S", "/D", "/R"},
    {"t\\*", "/S", "/D", "/R", "/Y"},
    {"t\\a*", "/S"},
    {"t\\*", "/S", "/D", "/U:*.o", "/A:needle", "/R"},
    {"t\\*", "/S", "/D", "/X", "/R", "/Y"},
    {"t\\*.*", "/S", "/D", "/B:LT5", "/Y"},
    {"t\\c", "/S", "/D", "/R"},
};

TEST(DryRunTrees, TheDryRunSaysWhatTheRealRunDoesOnEveryTree) {
    support::TempDir drive;
    constexpr unsigned kSeeds = 16;
    int differing = 0;
    bool immutable = false;
    for (unsigned seed = 1; seed <= kSeeds; ++seed) {
        for (std::size_t s = 0; s < kSelections.size(); ++s) {
            const std::string place = "s" + std::to_string(seed) + "-" + std::to_string(s);
            std::vector<std::string> args = kSelections[s];
            args.push_back("/N");
            support::RunOptions options = selecte2e::localTime();
            std::string out[2];
            int status[2] = {};
            for (int real = 0; real < 2; ++real) {
                const std::string copy = place + (real ? "/real" : "/dry");
                TreeMaker maker(seed);
                maker.make(drive / (copy + "/t"), 0);
                immutable = immutable || maker.immutableMade();
                std::vector<std::string> run = args;
                if (!real) run.insert(run.begin(), "--dry-run");
                const support::RunResult result = support::runOnDrive(support::kNuko, drive, run, copy, options);
                out[real] = result.out;
                status[real] = result.status;
            }
            EXPECT_EQ(asRealRun(out[0]), out[1]) << "seed " << seed << ", selection " << s;
            EXPECT_EQ(status[0], status[1]) << "seed " << seed << ", selection " << s;
            if (asRealRun(out[0]) != out[1] && ++differing > 3) return;
        }
    }
    // Where the file system has no immutable bit, the rest still holds.
    if (!immutable) GTEST_SKIP() << "no immutable entries on this file system; the rest held";
}

}  // namespace
