// How often a name exchanged under a run with an entry the run must leave goes all the same:
// another thread exchanges one selected name of the walked directory with an unselected entry
// beside it (renameat2 RENAME_EXCHANGE, as an atomic save or a log rotation does), again and
// again while NUKO walks, run after run, and each run counts as lost when the unselected inode
// is under neither name afterwards. The name is one of 256 entries, a new one each run.
//
// Usage: exchange NUKO RULE RUNS [DIRECTORY]      (PAUSE_US=100 between two exchanges)
//   RULE: size (/B:LT1K, the other file 2 KiB), date (/T:LT2010, the other new), readonly
//   (no /R, the other 0444), content (/A: on 4 KiB files, the other without the string),
//   ahead (/A: on 64 KiB files, searched ahead), dirs (/S /D on empty directories, the other
//   a read-only empty directory, which only /Y removes). DIRECTORY (default /dev/shm) holds
//   each run's tree. NUKO_THREADS reaches NUKO as it is set. The exchanges come PAUSE_US
//   microseconds apart (default 100; 0 as fast as they can): a name that changes every
//   microsecond or two changes within any window, however short.
// Prints the rule, the runs, the lost ones and their share.
// Built with g++ -std=c++20 -O2 -pthread -o exchange bench/exchange.cpp.
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kEntries = 256;

struct Rule {
    const char* name;
    std::vector<std::string> options;
    bool directories;
    std::size_t size;  // of each selected file
};

const Rule kRules[] = {
    {"size", {"/B:LT1K"}, false, 100},       {"date", {"/T:LT2010"}, false, 100},    {"readonly", {}, false, 100},
    {"content", {"/A:needle"}, false, 4096}, {"ahead", {"/A:needle"}, false, 65536}, {"dirs", {"/S", "/D"}, true, 0},
};

void writeFile(const std::string& path, std::size_t size, bool withString) {
    std::string data(size, 'x');
    if (withString && size >= 6) std::memcpy(&data[size - 6], "needle", 6);
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || write(fd, data.data(), data.size()) != ssize_t(data.size())) std::exit(2);
    close(fd);
}

void setOld(const std::string& path) {
    const timespec old[2] = {{978307200, 0}, {978307200, 0}};  // 2001-01-01
    utimensat(AT_FDCWD, path.c_str(), old, 0);
}

// The walked directory t/ with its selected entries, and u/other: what must stay. Its inode.
ino_t makeTree(const std::string& root, const Rule& rule) {
    mkdir((root + "/t").c_str(), 0755);
    mkdir((root + "/u").c_str(), 0755);
    for (int i = 0; i < kEntries; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "/t/e%03d", i);
        if (rule.directories) {
            mkdir((root + name).c_str(), 0755);
            continue;
        }
        writeFile(root + name, rule.size, true);
        if (std::strcmp(rule.name, "date") == 0) setOld(root + name);
    }
    const std::string other = root + "/u/other";
    if (rule.directories) {
        mkdir(other.c_str(), 0555);
    } else {
        const bool isSize = std::strcmp(rule.name, "size") == 0;
        writeFile(other, isSize ? 2048 : rule.size,
                  std::strcmp(rule.name, "content") != 0 && std::strcmp(rule.name, "ahead") != 0);
        if (std::strcmp(rule.name, "readonly") == 0) chmod(other.c_str(), 0444);
    }
    struct stat st {};
    stat(other.c_str(), &st);
    return st.st_ino;
}

bool holds(const std::string& path, ino_t inode) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 && st.st_ino == inode;
}

int removeEntry(const char* path, const struct stat*, int, FTW*) { return remove(path); }

void removeTree(const std::string& root) {
    chmod((root + "/u/other").c_str(), 0755);
    nftw(root.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
}

int runNuko(const char* nuko, const std::string& root, const Rule& rule) {
    const pid_t child = fork();
    if (child == 0) {
        const std::string drives = "OS2_DRIVES=C=" + root;
        putenv(const_cast<char*>(drives.c_str()));
        std::vector<std::string> args = {"nuko", "C:\\t"};
        args.insert(args.end(), rule.options.begin(), rule.options.end());
        args.insert(args.end(), {"/N", "/L"});
        std::vector<char*> argv;
        for (std::string& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        execv(nuko, argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: exchange NUKO RULE RUNS [DIRECTORY]\n");
        return 2;
    }
    const Rule* rule = nullptr;
    for (const Rule& each : kRules)
        if (std::strcmp(each.name, argv[2]) == 0) rule = &each;
    if (rule == nullptr) {
        std::fprintf(stderr, "no rule %s\n", argv[2]);
        return 2;
    }
    const int runs = std::atoi(argv[3]);
    const std::string base = argc > 4 ? argv[4] : "/dev/shm";
    const char* pauseText = std::getenv("PAUSE_US");
    const long pause = pauseText != nullptr ? std::atol(pauseText) : 100;
    std::mt19937 random(12345);
    int lost = 0;
    for (int run = 0; run < runs; ++run) {
        std::string root = base + "/exchange.XXXXXX";
        if (mkdtemp(root.data()) == nullptr) return 2;
        const ino_t other = makeTree(root, *rule);
        char name[32];
        std::snprintf(name, sizeof name, "/t/e%03d", int(random() % kEntries));
        const std::string exchanged = root + name;
        const std::string beside = root + "/u/other";
        std::atomic<bool> stop{false};
        std::thread exchanger([&] {
            while (!stop.load(std::memory_order_relaxed)) {
                renameat2(AT_FDCWD, exchanged.c_str(), AT_FDCWD, beside.c_str(), RENAME_EXCHANGE);
                if (pause > 0) std::this_thread::sleep_for(std::chrono::microseconds(pause));
            }
        });
        runNuko(argv[1], root, *rule);
        stop = true;
        exchanger.join();
        if (!holds(exchanged, other) && !holds(beside, other)) ++lost;
        removeTree(root);
    }
    std::printf("%s: %d runs, %d lost, %.1f%%\n", rule->name, runs, lost, 100.0 * lost / runs);
    return 0;
}
