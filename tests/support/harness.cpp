// The shared test harness: temporary drives, files, programs run with their whole output
// captured, and a pseudo-terminal for the keyboard.
#include "support/harness.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <linux/fs.h>
#include <poll.h>
#include <pty.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>

namespace support {
namespace {

// The layer is also tested inside the test programs themselves: a DELDIR of the tester's own
// environment must not send the files those tests delete into the tester's real trash.
[[maybe_unused]] const bool deldirDropped = (unsetenv("DELDIR"), true);

// Closes a descriptor when it goes out of scope.
class Fd {
public:
    // A negative number means nothing is owned, so the result of a failed open can be handed over
    // as it is: get() shows the failure and the destructor closes nothing.
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() { reset(); }
    // Two owners would close the same number twice, and the second close could hit a descriptor
    // opened in between.
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    // Closes the held descriptor before taking the new one, so it must not be given the number it
    // already holds. Without an argument it leaves -1, an entry that poll skips in exchange().
    void reset(int fd = -1) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }

private:
    int fd_;
};

// Remaining milliseconds until a deadline, never negative.
class Deadline {
public:
    // The steady clock keeps the deadline in place when the system time is changed during a test.
    explicit Deadline(int timeoutMs) : end_(std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs)) {}
    int remainingMs() const {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end_ - std::chrono::steady_clock::now());
        // The result goes to poll, where a negative timeout would mean waiting without end. The
        // cast drops fractions, so 0.9 ms left gives 0 and already counts as passed.
        return left.count() > 0 ? int(left.count()) : 0;
    }
    bool passed() const { return remainingMs() == 0; }

private:
    std::chrono::steady_clock::time_point end_;
};

// Reads errno, so it has to come right after the call that failed, before another one can change
// it.
[[noreturn]] void fail(const std::string& what) { throw std::runtime_error(what + ": " + std::strerror(errno)); }

// ---------------------------------------------------------------------------------------------
// Removing a temporary directory
// ---------------------------------------------------------------------------------------------

// Clears the immutable and append-only bits, which forbid removal even to root.
void clearInodeFlags(int dirFd, const char* name, bool isDir) {
    // O_NOFOLLOW makes the open fail on a symbolic link instead of reaching its target, and
    // O_NONBLOCK keeps it from waiting.
    int flags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    if (isDir) flags |= O_DIRECTORY;
    Fd fd(::openat(dirFd, name, flags));
    // The flags are reached through an open descriptor. Where the mode bits refuse the open, the
    // owner's rights are given back and it is tried once more; if that fails too, the flags stay
    // as they are.
    if (fd.get() < 0) {
        ::fchmodat(dirFd, name, isDir ? 0700 : 0600, 0);
        fd.reset(::openat(dirFd, name, flags));
        if (fd.get() < 0) return;
    }
    int inode = 0;
    if (::ioctl(fd.get(), FS_IOC_GETFLAGS, &inode) != 0) return;
    if ((inode & (FS_IMMUTABLE_FL | FS_APPEND_FL)) == 0) return;
    // The ioctl writes the whole set of flags, so the others go back as they were read.
    inode &= ~(FS_IMMUTABLE_FL | FS_APPEND_FL);
    ::ioctl(fd.get(), FS_IOC_SETFLAGS, &inode);
}

// True when the directory is the root of a mount: a test that mounted something inside its
// directory must never have the mounted tree emptied by the clean-up.
bool isMountRoot(int dirFd, const char* name, dev_t parentDev) {
    struct statx sx {};
    // An entry that cannot be examined counts as a mount, the cautious answer: the caller then
    // does not empty it.
    if (::statx(dirFd, name, AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS, &sx) != 0) return true;
    // The mask tells whether the kernel reports this attribute at all. It is needed for a bind
    // mount from the same file system, whose device number equals its parent's and would pass the
    // comparison below.
    if ((sx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) && (sx.stx_attributes & STATX_ATTR_MOUNT_ROOT)) return true;
    return makedev(sx.stx_dev_major, sx.stx_dev_minor) != parentDev;
}

// Declared ahead because removeEntry and removeContents call each other, one level of the tree at
// a time.
void removeEntry(int dirFd, const char* name, dev_t parentDev);

// Removes everything inside an open directory, never following a link.
void removeContents(int dirFd, dev_t dev) {
    // closedir also closes the descriptor the stream was made from. The stream gets a duplicate,
    // so that dirFd stays open for the removals after it.
    int dupFd = ::dup(dirFd);
    if (dupFd < 0) return;
    DIR* dir = ::fdopendir(dupFd);
    if (!dir) {
        ::close(dupFd);
        return;
    }
    // The names are gathered before anything is removed, since removing entries while readdir
    // walks the directory leaves it open which ones it still returns.
    std::vector<std::string> names;
    while (dirent* entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.emplace_back(entry->d_name);
    }
    ::closedir(dir);
    for (const std::string& name : names) removeEntry(dirFd, name.c_str(), dev);
}

// Removes one entry of any type, a directory after its contents. Failures are not reported: what
// cannot be removed stays, and the removal goes on with the next name.
void removeEntry(int dirFd, const char* name, dev_t parentDev) {
    struct stat st {};
    if (::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return;
    if (!S_ISDIR(st.st_mode)) {
        // Only regular files and directories are opened to clear flags; opening a FIFO or a device
        // could have effects of its own.
        if (S_ISREG(st.st_mode)) clearInodeFlags(dirFd, name, false);
        ::unlinkat(dirFd, name, 0);
        return;
    }
    if (isMountRoot(dirFd, name, parentDev)) {
        // Only the test's own namespace can hold such a mount; detach it and leave what was
        // mounted alone.
        std::string path = "/proc/self/fd/" + std::to_string(dirFd) + "/" + name;
        ::umount2(path.c_str(), MNT_DETACH);
        // Asked again because the detach may have been refused, or another mount may lie beneath
        // the first. The directory is then left with its contents.
        if (isMountRoot(dirFd, name, parentDev)) return;
    }
    // The flags go first, as an immutable directory refuses the change of mode below. The mode
    // 0700 then lets an owner who is not root list the directory and unlink its entries.
    clearInodeFlags(dirFd, name, true);
    ::fchmodat(dirFd, name, 0700, 0);
    Fd sub(::openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (sub.get() >= 0) removeContents(sub.get(), st.st_dev);
    ::unlinkat(dirFd, name, AT_REMOVEDIR);
}

// ---------------------------------------------------------------------------------------------
// Building a child's environment and arguments
// ---------------------------------------------------------------------------------------------

using Environment = std::vector<std::pair<std::string, std::string>>;

// Sets, replaces or removes a variable. An empty value removes it, so a child never gets a
// variable that is set but empty. A name is added only when it is not there yet, which keeps names
// unique.
void setVariable(Environment& env, const std::string& name, const std::string& value) {
    for (auto it = env.begin(); it != env.end(); ++it) {
        if (it->first != name) continue;
        if (value.empty())
            env.erase(it);
        else
            it->second = value;
        // The erase above has made the iterator invalid, so the loop must not go on.
        return;
    }
    if (!value.empty()) env.emplace_back(name, value);
}

// The test's PATH, HOME and LANG, and its sanitizer settings so that they reach the programs
// under test; nothing else of the test's environment.
Environment childEnvironment(const RunOptions& options) {
    static const char* const inherited[] = {"PATH", "HOME", "LANG", "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"};
    Environment env;
    for (const char* name : inherited) {
        if (const char* value = std::getenv(name)) setVariable(env, name, value);
    }
    // The status line comes after a second of work, whenever that is on a busy machine; only
    // the tests of it ask for it (an empty value), so that no other sees it come and go.
    setVariable(env, "LX_TEST_NO_STATUS_LINE", "1");
    // These come last and in order, so a test's value replaces an inherited one, and of two
    // entries with the same name the later wins. An empty value for LX_TEST_NO_STATUS_LINE takes
    // away the default set above.
    for (const auto& [name, value] : options.env) setVariable(env, name, value);
    return env;
}

// Strings and the NULL-terminated pointer array that execve wants, built before the fork so
// that the child only calls async-signal-safe functions.
class CStringArray {
public:
    // The pointers lead into the strings this object holds, so they are taken after the move into
    // strings_. A copy would still point into the strings of the original.
    explicit CStringArray(std::vector<std::string> strings) : strings_(std::move(strings)) {
        for (std::string& s : strings_) pointers_.push_back(s.data());
        pointers_.push_back(nullptr);
    }
    char* const* get() { return pointers_.data(); }

private:
    std::vector<std::string> strings_;
    std::vector<char*> pointers_;
};

CStringArray argumentArray(const std::string& program, const std::vector<std::string>& args) {
    // The program's path is also its argument 0, and execChild runs what stands there. execve does
    // not search PATH, so a bare name is looked for in the working directory.
    std::vector<std::string> all{program};
    all.insert(all.end(), args.begin(), args.end());
    return CStringArray(std::move(all));
}

CStringArray environmentArray(const RunOptions& options) {
    std::vector<std::string> entries;
    for (const auto& [name, value] : childEnvironment(options)) entries.push_back(name + "=" + value);
    return CStringArray(std::move(entries));
}

// ---------------------------------------------------------------------------------------------
// In the child, between fork and exec: async-signal-safe calls only
// ---------------------------------------------------------------------------------------------

void childMessage(const char* what) {
    // Fetched before the first write, which could change errno.
    const char* reason = std::strerror(errno);
    ::write(2, what, std::strlen(what));
    ::write(2, ": ", 2);
    ::write(2, reason, std::strlen(reason));
    ::write(2, "\n", 1);
}

bool writeSmallFile(const char* path, const char* text) {
    int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    // The text goes out in a single write because the kernel accepts a uid or gid map only once,
    // and whole. A short write counts as failure.
    bool ok = ::write(fd, text, std::strlen(text)) == ssize_t(std::strlen(text));
    ::close(fd);
    return ok;
}

// A private mount namespace, inside a user namespace where the process has no right to make
// one directly. The uid and gid maps are prepared before the fork.
bool enterMountNamespace(const char* uidMap, const char* gidMap) {
    if (::unshare(CLONE_NEWNS) == 0) return true;
    // With both flags in one call the kernel makes the user namespace first, and the rights held
    // in it allow the mount namespace.
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
    // Without this the kernel refuses the gid map of a process that has no privilege outside. The
    // result is not checked here.
    writeSmallFile("/proc/self/setgroups", "deny");
    return writeSmallFile("/proc/self/uid_map", uidMap) && writeSmallFile("/proc/self/gid_map", gidMap);
}

// What the child needs for its mounts and its change of user, worked out before the fork. A user
// of -1 means that it stays who it is.
struct MountPlan {
    std::vector<std::string> readOnly;
    int user = -1;
    char uidMap[64] = {};
    char gidMap[64] = {};
};

MountPlan mountPlan(const RunOptions& options) {
    MountPlan plan;
    plan.readOnly = options.readOnlyMounts;
    // Asking for the user the test already runs as changes nothing, so it also works without the
    // right to call setgroups.
    if (options.asUser && *options.asUser != ::geteuid()) plan.user = int(*options.asUser);
    // The fields are the first id inside, the first id outside and how many follow: "1000 1000 1"
    // maps user 1000 to itself, so files keep the owner the test sees.
    std::snprintf(plan.uidMap, sizeof plan.uidMap, "%u %u 1", unsigned(::getuid()), unsigned(::getuid()));
    std::snprintf(plan.gidMap, sizeof plan.gidMap, "%u %u 1", unsigned(::getgid()), unsigned(::getgid()));
    return plan;
}

// Exit status of a child whose read-only mounts could not be made.
constexpr int kMountSetupFailed = 125;

void makeReadOnlyMounts(const MountPlan& plan) {
    // A run without read-only mounts needs no namespace and none of the rights to make one.
    if (plan.readOnly.empty()) return;
    if (!enterMountNamespace(plan.uidMap, plan.gidMap)) {
        childMessage("harness: private mount namespace");
        ::_exit(kMountSetupFailed);
    }
    // Where the root mount is shared, the mounts made below would otherwise spread back to the
    // system's own namespace.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        childMessage("harness: making mounts private");
        ::_exit(kMountSetupFailed);
    }
    for (const std::string& path : plan.readOnly) {
        // Binding the path onto itself makes a mount that can have flags of its own. It takes a
        // second call to make it read-only, since the kernel ignores MS_RDONLY while binding.
        if (::mount(path.c_str(), path.c_str(), nullptr, MS_BIND | MS_REC, nullptr) != 0 ||
            ::mount(nullptr, path.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
            childMessage("harness: read-only bind mount");
            ::_exit(kMountSetupFailed);
        }
    }
}

[[noreturn]] void execChild(const std::string& cwd, const MountPlan& plan, CStringArray& argv, CStringArray& envp) {
    ::signal(SIGPIPE, SIG_DFL);
    // Comes before the change of user, which gives up the rights that mounting needs.
    makeReadOnlyMounts(plan);
    // The groups and the gid go before the uid, because after setuid the process may no longer
    // change them. The same number serves as uid and gid.
    if (plan.user >= 0 &&
        (::setgroups(0, nullptr) != 0 || ::setgid(gid_t(plan.user)) != 0 || ::setuid(uid_t(plan.user)) != 0)) {
        childMessage("harness: becoming another user");
        ::_exit(127);
    }
    // Entered after the mounts, so that a directory inside a read-only path is reached through the
    // new mount and not the writable one beneath it. It is also entered with the new user's
    // rights.
    if (!cwd.empty() && ::chdir(cwd.c_str()) != 0) {
        childMessage("harness: chdir");
        ::_exit(127);
    }
    ::execve(argv.get()[0], argv.get(), envp.get());
    // execve returns only on failure. The message goes to descriptor 2, so run() hands it to the
    // test in result.err, along with status 127.
    childMessage("harness: execve");
    ::_exit(127);
}

// A program ended by a signal gives -1, the same value run() and Pty::wait use for a timeout.
int exitStatus(int waitStatus) { return WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : -1; }

// The first signal goes to the child's whole process group, which exists once the child has its
// own session. The second reaches the child itself if it has not got that far. Reaping it leaves
// no zombie.
void killAndReap(int pid) {
    ::kill(-pid, SIGKILL);
    ::kill(pid, SIGKILL);
    int ignored = 0;
    while (::waitpid(pid, &ignored, 0) < 0 && errno == EINTR) {}
}

// Reads what a descriptor has; false at end of data or on error.
bool readAvailable(int fd, std::string& into) {
    char buffer[65536];
    // One read for each call; what does not fit the buffer stays for the next round of the
    // caller's poll.
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) {
        into.append(buffer, size_t(n));
        return true;
    }
    // An interrupted read or a descriptor with nothing to give is not the end, so the caller goes
    // on. Zero bytes or another error is.
    return n < 0 && (errno == EINTR || errno == EAGAIN);
}

// Feeds standard input, collects both outputs, all in one poll loop so that neither side can
// fill a pipe and stall the other. False on timeout.
bool exchange(int inFd, int outFd, int errFd, std::string_view input, RunResult& result, const Deadline& deadline) {
    // Takes over the three descriptors, so they are closed on every way out, the timeout included.
    Fd in(inFd), out(outFd), err(errFd);
    size_t written = 0;
    // Closed at once, so that a child given empty input reads end of file instead of waiting.
    if (in.get() >= 0 && input.empty()) in.reset();
    // Lasts until both outputs have ended, whether or not the input was all taken. A process the
    // child leaves behind with an output still open therefore keeps it going until the deadline.
    while (out.get() >= 0 || err.get() >= 0) {
        // poll skips entries with a negative descriptor and sets their revents to 0, so closed
        // ones can keep their place.
        pollfd fds[3] = {{out.get(), POLLIN, 0}, {err.get(), POLLIN, 0}, {in.get(), POLLOUT, 0}};
        int ready = ::poll(fds, 3, deadline.remainingMs());
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return false;
        // Any event leads to a read, a hang-up too: data still in the pipe is read first, and a
        // later round gets the 0 that ends this output.
        if (fds[0].revents && !readAvailable(out.get(), result.out)) out.reset();
        if (fds[1].revents && !readAvailable(err.get(), result.err)) err.reset();
        if (fds[2].revents) {
            ssize_t n = ::write(in.get(), input.data() + written, input.size() - written);
            if (n > 0) written += size_t(n);
            // Closing after the last byte gives the child its end of file. An error such as EPIPE,
            // when the child no longer reads, ends the feeding but is no failure of the run.
            if ((n < 0 && errno != EAGAIN && errno != EINTR) || written == input.size()) in.reset();
        }
    }
    return true;
}

void ignoreSigpipe() {
    // A child that ends before reading all its input must not kill the test with SIGPIPE.
    static const bool done = [] {
        ::signal(SIGPIPE, SIG_IGN);
        return true;
    }();
    (void)done;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TempDir and files
// ---------------------------------------------------------------------------------------------

TempDir::TempDir() {
    // An array and not a pointer to a literal, because mkdtemp writes the final name into it. The
    // destructor relies on the directory lying directly in /tmp.
    char pattern[] = "/tmp/nk.XXXXXX";
    if (!::mkdtemp(pattern)) fail("mkdtemp");
    path_ = pattern;
}

TempDir::~TempDir() {
    // An exception leaving a destructor would end the test program, and building strings can
    // throw.
    try {
        struct stat st {};
        if (::lstat(path_.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return;
        Fd parent(::open("/tmp", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (parent.get() < 0) return;
        std::string name = path_.substr(path_.rfind('/') + 1);
        struct stat tmpStat {};
        if (::fstat(parent.get(), &tmpStat) != 0) return;
        // The device of /tmp is the one to compare with, so a mount laid over the temporary
        // directory itself is noticed as well.
        removeEntry(parent.get(), name.c_str(), tmpStat.st_dev);
    } catch (...) {}
}

std::string TempDir::operator/(std::string_view relative) const { return path_ + "/" + std::string(relative); }

void makeDir(const std::string& path) {
    // Makes each parent in turn: for "/a/b" the search from index 1 skips the leading slash and
    // gives "/a", then, with no slash left, "/a/b". Names that exist already are passed over.
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        std::string prefix = path.substr(0, slash);
        if (::mkdir(prefix.c_str(), 0777) != 0 && errno != EEXIST) fail("mkdir " + prefix);
        if (slash == std::string::npos) return;
    }
}

void writeFile(const std::string& path, std::string_view content) {
    size_t slash = path.rfind('/');
    // A slash at index 0 means a file directly in the root, which needs no directory made.
    if (slash != std::string::npos && slash > 0) makeDir(path.substr(0, slash));
    Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (fd.get() < 0) fail("open " + path);
    size_t done = 0;
    // write may take fewer bytes than it is given, so the rest is offered again until all are
    // written.
    while (done < content.size()) {
        ssize_t n = ::write(fd.get(), content.data() + done, content.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) fail("write " + path);
        done += size_t(n);
    }
}

std::string readFile(const std::string& path) {
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) fail("open " + path);
    std::string content;
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) fail("read " + path);
        if (n == 0) return content;
        content.append(buffer, size_t(n));
    }
}

bool exists(const std::string& path) {
    struct stat st {};
    // lstat looks at the entry itself, so a link whose target is missing still exists.
    return ::lstat(path.c_str(), &st) == 0;
}

// ---------------------------------------------------------------------------------------------
// Running a program
// ---------------------------------------------------------------------------------------------

RunResult run(const std::string& program, const std::vector<std::string>& args, const RunOptions& options) {
    ignoreSigpipe();
    CStringArray argv = argumentArray(program, args);
    CStringArray envp = environmentArray(options);
    MountPlan plan = mountPlan(options);

    // The -1 stays when there is no input, and exchange() then has nothing to feed.
    int outPipe[2], errPipe[2], inPipe[2] = {-1, -1};
    // The descriptors dup2 makes in the child do not inherit O_CLOEXEC, so 0, 1 and 2 survive the
    // exec while the pipe ends close. A write end of its own input left open would keep the child
    // from ever seeing end of file.
    if (::pipe2(outPipe, O_CLOEXEC) != 0) fail("pipe");
    if (::pipe2(errPipe, O_CLOEXEC) != 0) fail("pipe");
    if (options.input && ::pipe2(inPipe, O_CLOEXEC) != 0) fail("pipe");

    int pid = ::fork();
    if (pid < 0) fail("fork");
    if (pid == 0) {
        // A session of its own, without a controlling terminal: the child finds no /dev/tty
        // whatever terminal runs the tests, and is killed with its whole process group.
        ::setsid();
        int in = options.input ? inPipe[0] : ::open("/dev/null", O_RDONLY);
        ::dup2(in, 0);
        ::dup2(outPipe[1], 1);
        ::dup2(errPipe[1], 2);
        execChild(options.cwd, plan, argv, envp);
    }
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    // The child's ends are closed here, or the parent's own copies would keep the outputs from
    // ending. Input is written without blocking, since poll reports room for some bytes and not
    // for the whole rest.
    if (options.input) {
        ::close(inPipe[0]);
        ::fcntl(inPipe[1], F_SETFL, O_NONBLOCK);
    }

    RunResult result;
    // One deadline covers both the exchange and the wait for the exit.
    Deadline deadline(options.timeoutMs);
    std::string_view input = options.input ? std::string_view(*options.input) : std::string_view();
    if (!exchange(inPipe[1], outPipe[0], errPipe[0], input, result, deadline)) {
        killAndReap(pid);
        // What was read before the timeout stays in the result.
        result.status = -1;
        return result;
    }
    int waitStatus = 0;
    // A program can close its outputs well before it ends. Asking with WNOHANG every millisecond
    // keeps the deadline in force, which a blocking wait would not.
    for (;;) {
        pid_t done = ::waitpid(pid, &waitStatus, WNOHANG);
        if (done == pid) break;
        if (done < 0 && errno != EINTR) fail("waitpid");
        if (deadline.passed()) {
            killAndReap(pid);
            result.status = -1;
            return result;
        }
        ::usleep(1000);
    }
    result.status = exitStatus(waitStatus);
    return result;
}

RunResult runOnDrive(const std::string& program, const TempDir& drive, const std::vector<std::string>& args,
                     const std::string& cwd, RunOptions options) {
    // First, so that a mapping the test gives itself takes its place.
    options.env.insert(options.env.begin(), {"OS2_DRIVES", "C=" + drive.path()});
    options.cwd = cwd.empty() ? drive.path() : drive / cwd;
    return run(program, args, options);
}

std::optional<unsigned> ordinaryUser(std::string* why) {
    if (::geteuid() != 0) return unsigned(::geteuid());
    constexpr unsigned kNobody = 65534;
    for (const std::string& program : {std::string(kNuko), std::string(kVeldrix)}) {
        // Checks each directory on the way and then the program itself: for "/b/bin/x" these are
        // "/b", "/b/bin" and "/b/bin/x". The same bit means passage for a directory and execution
        // for a file.
        for (std::size_t slash = program.find('/', 1);; slash = program.find('/', slash + 1)) {
            const std::string part = program.substr(0, slash);
            struct stat st {};
            if (::stat(part.c_str(), &st) != 0 || (st.st_mode & S_IXOTH) == 0) {
                if (why) *why = "user " + std::to_string(kNobody) + " cannot reach " + part;
                return std::nullopt;
            }
            if (slash == std::string::npos) break;
        }
    }
    return kNobody;
}

bool readOnlyMountsWork(std::string* why) {
    TempDir probe;
    RunOptions options;
    options.readOnlyMounts = {probe.path()};
    // The status is 0 only when the write was refused. It is 1 when touch succeeded, and
    // kMountSetupFailed, with a message in result.err, when the mounts could not be made.
    std::string script = "if touch " + probe.path() + "/x 2>/dev/null; then exit 1; fi";
    RunResult result = run("/bin/sh", {"-c", script}, options);
    if (result.status == 0) return true;
    if (why) *why = result.err.empty() ? "a read-only bind mount did not refuse a write" : result.err;
    return false;
}

// ---------------------------------------------------------------------------------------------
// Pty
// ---------------------------------------------------------------------------------------------

Pty::Pty(const std::string& program, const std::vector<std::string>& args, const RunOptions& options) {
    ignoreSigpipe();
    CStringArray argv = argumentArray(program, args);
    CStringArray envp = environmentArray(options);
    MountPlan plan = mountPlan(options);
    // A fixed size, so that line wrapping does not depend on the terminal the tests run in.
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    // Standard input can be a pipe of its own instead, with the terminal still the controlling
    // one: the bytes are written at once, so they must fit the pipe.
    int inPipe[2] = {-1, -1};
    if (options.input && ::pipe2(inPipe, O_CLOEXEC) != 0) fail("pipe");
    int master = -1;
    // The child starts in a new session, with the pseudo-terminal as its controlling terminal and
    // as all three standard descriptors.
    int pid = ::forkpty(&master, nullptr, nullptr, &size);
    if (pid < 0) fail("forkpty");
    if (pid == 0) {
        // Only standard input is replaced; output still goes to the terminal.
        if (options.input) ::dup2(inPipe[0], 0);
        execChild(options.cwd, plan, argv, envp);
    }
    if (options.input) {
        ::close(inPipe[0]);
        // Closed at the end of this block, which gives the child its end of file. If the child
        // stops reading early, the rest is dropped.
        Fd in(inPipe[1]);
        for (std::size_t done = 0; done < options.input->size();) {
            ssize_t n = ::write(in.get(), options.input->data() + done, options.input->size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            done += std::size_t(n);
        }
    }
    master_ = master;
    pid_ = pid;
    ::fcntl(master_, F_SETFD, FD_CLOEXEC);
    ::fcntl(master_, F_SETFL, O_NONBLOCK);
}

Pty::~Pty() {
    // wait() sets pid_ to -1 once the child is reaped, so a number the system may have given to
    // another process is not killed here.
    if (pid_ > 0) killAndReap(pid_);
    if (master_ >= 0) ::close(master_);
}

// True means that it is worth calling again. False covers both a timeout and the end of the
// output, so callers that must tell them apart need their own check.
bool Pty::pump(int timeoutMs) {
    if (master_ < 0) return false;
    pollfd fd{master_, POLLIN, 0};
    int ready = ::poll(&fd, 1, timeoutMs);
    if (ready < 0) return errno == EINTR;
    if (ready == 0) return false;
    // EIO once the terminal's last slave end has closed: the end of the output.
    return readAvailable(master_, output_);
}

void Pty::send(std::string_view keys) {
    size_t written = 0;
    while (written < keys.size() && master_ >= 0) {
        pollfd fds{master_, POLLOUT | POLLIN, 0};
        if (::poll(&fds, 1, 10000) <= 0) return;
        // Output is taken in while keys go out: a program that fills the terminal's buffer unread
        // would stop, and then no longer take keys.
        if (fds.revents & POLLIN) readAvailable(master_, output_);
        if (fds.revents & POLLOUT) {
            ssize_t n = ::write(master_, keys.data() + written, keys.size() - written);
            if (n > 0)
                written += size_t(n);
            else if (n < 0 && errno != EAGAIN && errno != EINTR)
                return;
        }
        // The terminal has hung up and takes no more, so the remaining keys are dropped.
        if (fds.revents & (POLLERR | POLLHUP) && !(fds.revents & POLLOUT)) return;
    }
}

// Gives text the form it has after a terminal's output processing, for comparing with what a Pty
// collected: "a\nb" becomes "a\r\nb".
std::string crlf(std::string_view text) {
    std::string shown;
    for (char c : text) {
        if (c == '\n') shown += '\r';
        shown += c;
    }
    return shown;
}

// Plays the bytes onto a screen of the given width and returns its rows. A carriage return goes to
// the start of the row, and a line feed goes one row down in the same column, so "ab\ncd" gives
// "ab" and "  cd". Other bytes overwrite what stands there.
std::vector<std::string> screenRows(std::string_view bytes, std::size_t columns) {
    std::vector<std::string> rows(1);
    std::size_t row = 0;
    std::size_t column = 0;
    for (char c : bytes) {
        if (c == '\r') {
            column = 0;
        } else if (c == '\n') {
            rows.resize(++row + 1);
        } else {
            // The wrap waits for the next character: with 4 columns, "abcd\rX" stays one row,
            // "Xbcd", while "abcde" gives "abcd" and "e".
            if (column == columns) {
                rows.resize(++row + 1);
                column = 0;
            }
            std::string& line = rows[row];
            if (line.size() <= column) line.resize(column + 1, ' ');
            line[column++] = c;
        }
    }
    // For a row of blanks the search gives npos, which plus 1 is 0, so the whole row is erased.
    // Empty rows at the end are then dropped; those in between stay.
    for (std::string& line : rows) line.erase(line.find_last_not_of(' ') + 1);
    while (!rows.empty() && rows.back().empty()) rows.pop_back();
    return rows;
}

std::vector<std::string> statusDrawings(const std::string& bytes, std::string_view holding) {
    std::vector<std::string> drawings;
    for (std::size_t at = bytes.find('\r'); at != std::string::npos; at = bytes.find('\r', at + 1)) {
        // A drawing runs from a carriage return to the next return or line feed, or to the end of
        // the bytes. "\rA 1\rA 2\n" holding "A" gives "A 1" and "A 2": the second return ends one
        // and starts the other.
        const std::size_t end = bytes.find_first_of("\r\n", at + 1);
        std::string drawing = bytes.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
        if (drawing.find(holding) != std::string::npos) drawings.push_back(std::move(drawing));
    }
    return drawings;
}

bool Pty::waitFor(std::string_view text, int timeoutMs) {
    Deadline deadline(timeoutMs);
    // Searches everything collected since the start, so text that came before this call is found
    // at once.
    while (output_.find(text) == std::string::npos) {
        if (deadline.passed() || !pump(deadline.remainingMs())) return output_.find(text) != std::string::npos;
    }
    return true;
}

int Pty::wait(int timeoutMs) {
    if (pid_ <= 0) return -1;
    Deadline deadline(timeoutMs);
    // Reads the output to its end first, since a program blocked on a full terminal would never
    // exit.
    while (!deadline.passed() && pump(deadline.remainingMs())) {}
    int waitStatus = 0;
    for (;;) {
        pid_t done = ::waitpid(pid_, &waitStatus, WNOHANG);
        if (done == pid_) break;
        if (deadline.passed()) {
            killAndReap(pid_);
            pid_ = -1;
            return -1;
        }
        ::usleep(1000);
    }
    pid_ = -1;
    // Keeps apart what the returned -1 does not: the signal that ended the program, or 0 if it
    // exited by itself.
    endingSignal_ = WIFSIGNALED(waitStatus) ? WTERMSIG(waitStatus) : 0;
    return exitStatus(waitStatus);
}

std::map<std::string, unsigned long> readCallCounts(const std::string& file) {
    std::map<std::string, unsigned long> calls;
    // A file that cannot be opened gives an empty map. Reading stops at the first pair that is not
    // a name and a number, and a repeated name keeps its last count.
    std::ifstream in(file);
    std::string call;
    unsigned long count = 0;
    while (in >> call >> count) calls[call] = count;
    return calls;
}

}  // namespace support
