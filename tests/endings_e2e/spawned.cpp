/*
 * Forks and execs the program with a pipe on each output, and keeps the read ends and the process
 * id in the parent. Standard output goes from the pipe into pending_, and from there into out_ as
 * readLine hands out lines. Standard error is read only in wait, so err() stays empty until then.
 * Without a call to wait, the destructor kills and reaps the child.
 */
#include "endings_e2e/spawned.h"

#include "support/harness.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace endings_e2e {

Spawned::Spawned(const std::string& drive, const std::vector<std::string>& args,
                 const std::vector<std::pair<std::string, std::string>>& env, bool ignorePipeSignal) {
    int out[2];
    int err[2];
    // dup2 clears close-on-exec on its copies, so the pipes reach the new program only as
    // descriptors 1 and 2.
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) return;
    std::vector<std::string> argvText{support::kNuko};
    argvText.insert(argvText.end(), args.begin(), args.end());
    std::vector<std::string> envText{"OS2_DRIVES=C=" + drive, "PATH=/usr/bin:/bin"};
    for (const auto& [name, value] : env) envText.push_back(name + "=" + value);
    pid_ = ::fork();
    if (pid_ == 0) {
        ::dup2(out[1], 1);
        ::dup2(err[1], 2);
        const int none = ::open("/dev/null", O_RDONLY);
        ::dup2(none, 0);
        ::signal(SIGPIPE, ignorePipeSignal ? SIG_IGN : SIG_DFL);
        // An ignored signal stays ignored across execve, so the test's own settings must not leak
        // in.
        for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGIO}) ::signal(sig, SIG_DFL);
        if (::chdir(drive.c_str()) != 0) ::_exit(126);
        std::vector<char*> argv;
        for (std::string& a : argvText) argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (std::string& e : envText) envp.push_back(e.data());
        envp.push_back(nullptr);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(out[1]);
    ::close(err[1]);
    outFd_ = out[0];
    errFd_ = err[0];
}

Spawned::~Spawned() {
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    if (outFd_ >= 0) ::close(outFd_);
    if (errFd_ >= 0) ::close(errFd_);
}

bool Spawned::readLine(std::string& line) {
    for (;;) {
        // With "ab\ncd" pending, line becomes "ab", out_ gains "ab\n" and "cd" waits for more. A
        // last line without a newline is never returned here; wait moves it to out_.
        const std::size_t end = pending_.find('\n');
        if (end != std::string::npos) {
            line = pending_.substr(0, end);
            out_ += pending_.substr(0, end + 1);
            pending_.erase(0, end + 1);
            return true;
        }
        char buffer[4096];
        const ssize_t got = outFd_ < 0 ? 0 : ::read(outFd_, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        pending_.append(buffer, std::size_t(got));
    }
}

void Spawned::closeOutput() {
    if (outFd_ >= 0) ::close(outFd_);
    // From here readLine gives only lines already buffered.
    outFd_ = -1;
}

int Spawned::wait() {
    char buffer[65536];
    for (int* fd : {&outFd_, &errFd_}) {
        std::string& into = fd == &outFd_ ? pending_ : err_;
        for (ssize_t got; *fd >= 0 && (got = ::read(*fd, buffer, sizeof buffer)) > 0;)
            into.append(buffer, std::size_t(got));
    }
    out_ += pending_;
    pending_.clear();
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {}
    // Keeps the destructor from signalling an id the system may have reused.
    pid_ = -1;
    return status;
}

}  // namespace endings_e2e
