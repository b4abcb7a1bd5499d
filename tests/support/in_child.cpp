/*
 * Forks the test process, runs the work in the child with standard input and output redirected,
 * and returns its output and exit status. The parent writes the keys, reads the output to its end
 * and only then reaps the child.
 */
#include "support/in_child.h"

#include <gtest/gtest.h>

#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace support {

namespace {

void writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n <= 0) return;
        bytes.remove_prefix(size_t(n));
    }
}

std::string readAll(int fd) {
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) != 0;) {
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        text.append(buffer, size_t(n));
    }
    return text;
}

}  // namespace

Exchange inChild(KeyInput input, std::string_view keys, const std::function<int()>& work) {
    int keyboard[2];  // [0] the child's standard input, [1] where the keys are written
    if (input == KeyInput::Pipe) {
        if (::pipe(keyboard) != 0) ADD_FAILURE() << "pipe";
    } else {
        if (::openpty(&keyboard[1], &keyboard[0], nullptr, nullptr, nullptr) != 0) ADD_FAILURE() << "openpty";
        // Set before any key is written, so that keys are neither held back until a line end nor
        // echoed.
        termios raw{};
        ::tcgetattr(keyboard[0], &raw);
        ::cfmakeraw(&raw);
        ::tcsetattr(keyboard[0], TCSANOW, &raw);
    }
    int output[2];
    if (::pipe(output) != 0) ADD_FAILURE() << "pipe";
    // Text still buffered here would be copied by the fork and flushed by the child into the
    // captured output.
    std::fflush(stdout);

    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(keyboard[0], 0);
        ::dup2(output[1], 1);
        ::close(keyboard[1]);
        ::close(output[0]);
        const int result = work();
        std::fflush(stdout);
        ::_exit(result);
    }
    ::close(keyboard[0]);
    ::close(output[1]);
    writeAll(keyboard[1], keys);
    // The child closes its own copy, so this one's closing ends the input after the last key.
    if (input == KeyInput::Pipe) ::close(keyboard[1]);

    Exchange exchange;
    exchange.output = readAll(output[0]);
    ::close(output[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (input == KeyInput::Terminal) ::close(keyboard[1]);
    // An exit status keeps eight bits: work returning 256 gives 0, and -1 gives 255.
    exchange.result = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return exchange;
}

}  // namespace support
