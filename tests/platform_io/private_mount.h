// A file system mounted for one test only: in a child process with a mount namespace of its own,
// so that no mount outlives the test and the test's own view is unchanged.
#pragma once

#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

// Runs `body` in a child with its own mounts and a file system of the given type at `where`;
// returns the text the body returns, or "skip: ..." when the mount cannot be made here.
template <typename Body>
std::string inPrivateMount(const std::string& where, const char* type, const char* options, Body body) {
    int report[2];
    if (pipe(report) != 0) return "skip: pipe";
    pid_t pid = fork();
    if (pid == 0) {
        close(report[0]);
        std::string text;
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount(type, where.c_str(), type, 0, options) != 0)
            text = std::string("skip: no private mount here: ") + std::strerror(errno);
        else
            text = body();
        (void)!write(report[1], text.data(), text.size());
        _exit(0);
    }
    close(report[1]);
    std::string text;
    char buffer[256];
    ssize_t got;
    while ((got = read(report[0], buffer, sizeof buffer)) > 0) text.append(buffer, std::size_t(got));
    close(report[0]);
    waitpid(pid, nullptr, 0);
    return text;
}
