// The reference deleter of the benchmarks: removes whole trees with one task per directory on
// a pool of threads, since a directory is the unit the kernel serialises deletions on.
//
// Usage: pardel [-j threads] directory ...    (default: the number of online processors)
//
// A task opens its directory relative to the descriptor of its parent (never by a path, never
// through a link), deletes the directory's files with unlinkat relative to it and hands each
// subdirectory to the pool as a task of its own. A directory is removed when the last task
// that needs it ends: every subdirectory's task holds its parent, and the last one to let go
// removes it. Another file system's directory is left, as `rm --one-file-system` does. No
// status is read per file and nothing is printed but one line when something was left; the
// exit status is 1 then.
//
// Built by bench/delete.sh: g++ -std=c++20 -O2 -pthread -o pardel bench/pardel.cpp
#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

std::atomic<bool> somethingLeft{false};

// An open directory, removed from its parent when the last holder lets go of it.
class Directory {
public:
    Directory(std::shared_ptr<Directory> parent, std::string name, int fd, dev_t device)
        : parent_(std::move(parent)), name_(std::move(name)), fd_(fd), device_(device) {}
    ~Directory() {
        ::close(fd_);
        if (parent_ && ::unlinkat(parent_->fd(), name_.c_str(), AT_REMOVEDIR) != 0) somethingLeft = true;
    }
    Directory(const Directory&) = delete;
    Directory& operator=(const Directory&) = delete;
    int fd() const { return fd_; }
    dev_t device() const { return device_; }

private:
    std::shared_ptr<Directory> parent_;  // null: the directory that holds a named tree, kept
    std::string name_;
    int fd_;
    dev_t device_;
};

// One directory to empty: its name in the parent that holds it.
struct Task {
    std::shared_ptr<Directory> parent;
    std::string name;
};

class Pool {
public:
    explicit Pool(unsigned threads) {
        for (unsigned i = 0; i < threads; ++i) workers_.emplace_back([this] { work(); });
    }
    ~Pool() {
        {
            std::unique_lock lock(mutex_);
            ended_.wait(lock, [this] { return outstanding_ == 0; });
            stopping_ = true;
        }
        queued_.notify_all();
    }  // the workers join here
    Pool(const Pool&) = delete;
    Pool& operator=(const Pool&) = delete;

    void submit(Task task) {
        {
            const std::lock_guard lock(mutex_);
            tasks_.push_back(std::move(task));
            ++outstanding_;
        }
        queued_.notify_one();
    }

private:
    void work() {
        for (;;) {
            Task task;
            {
                std::unique_lock lock(mutex_);
                queued_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
                if (tasks_.empty()) return;
                // The newest first: the pool goes down before it goes across, which keeps
                // fewer directories open at a time.
                task = std::move(tasks_.back());
                tasks_.pop_back();
            }
            empty(std::move(task));
            bool last = false;
            {
                const std::lock_guard lock(mutex_);
                last = --outstanding_ == 0;
            }
            if (last) ended_.notify_one();
        }
    }

    void empty(Task task);

    std::mutex mutex_;
    std::condition_variable queued_;  // a task to take, or the end
    std::condition_variable ended_;   // no task left
    std::vector<Task> tasks_;
    std::size_t outstanding_ = 0;  // submitted and not yet ended
    bool stopping_ = false;
    std::vector<std::jthread> workers_;  // last: they stop before what they use goes
};

bool isDot(const char* name) { return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')); }

void Pool::empty(Task task) {
    const int fd = ::openat(task.parent->fd(), task.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat self {};
    if (fd < 0 || ::fstat(fd, &self) != 0 || self.st_dev != task.parent->device()) {
        if (fd >= 0) ::close(fd);
        somethingLeft = true;
        return;
    }
    const auto directory = std::make_shared<Directory>(std::move(task.parent), std::move(task.name), fd, self.st_dev);
    thread_local std::vector<char> buffer(64 * 1024);
    for (;;) {
        const ssize_t got = ::getdents64(fd, buffer.data(), buffer.size());
        if (got < 0) somethingLeft = true;
        if (got <= 0) break;
        for (ssize_t at = 0; at < got;) {
            const auto* entry = reinterpret_cast<const struct dirent64*>(buffer.data() + at);
            at += entry->d_reclen;
            if (isDot(entry->d_name)) continue;
            bool isDirectory = entry->d_type == DT_DIR;
            if (entry->d_type == DT_UNKNOWN) {
                struct stat status {};
                isDirectory =
                    ::fstatat(fd, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(status.st_mode);
            }
            if (isDirectory)
                submit({directory, entry->d_name});
            else if (::unlinkat(fd, entry->d_name, 0) != 0)
                somethingLeft = true;
        }
    }
}

// The directory that holds the named tree, and the tree's name in it; null for "/", "." or "..".
std::shared_ptr<Directory> holder(std::string path, std::string& name) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    const std::string::size_type slash = path.rfind('/');
    const bool inCurrent = slash == std::string::npos;
    name = inCurrent ? path : path.substr(slash + 1);
    if (name.empty() || name == "." || name == "..") return nullptr;
    const std::string parent = inCurrent ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const int fd = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat status {};
    if (fd < 0 || ::fstat(fd, &status) != 0) {
        if (fd >= 0) ::close(fd);
        return nullptr;
    }
    return std::make_shared<Directory>(nullptr, std::string(), fd, status.st_dev);
}

}  // namespace

int main(int argc, char** argv) {
    long threads = ::sysconf(_SC_NPROCESSORS_ONLN);
    int first = 1;
    if (argc > 2 && std::string(argv[1]) == "-j") {
        threads = std::atol(argv[2]);
        first = 3;
    }
    if (threads < 1 || first >= argc) {
        std::fprintf(stderr, "usage: pardel [-j threads] directory ...\n");
        return 2;
    }
    // Every directory whose subdirectories are still being emptied stays open.
    struct rlimit files {};
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &files);
    }
    {
        Pool pool(static_cast<unsigned>(threads));
        for (int i = first; i < argc; ++i) {
            std::string name;
            std::shared_ptr<Directory> parent = holder(argv[i], name);
            if (!parent) {
                somethingLeft = true;
                continue;
            }
            pool.submit({std::move(parent), std::move(name)});
        }
    }
    if (!somethingLeft) return 0;
    std::fprintf(stderr, "pardel: some entries could not be removed\n");
    return 1;
}
