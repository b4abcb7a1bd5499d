// NUKO started in a child process whose id the test knows, so that other processes of the test
// can work on its files, look at it or signal it while it runs.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace endings_e2e {

class Spawned {
public:
    // Standard input /dev/null, standard output a pipe the test reads (readLine, closeOutput),
    // standard error another one; in `cwd`, with OS2_DRIVES=C=`drive` and `env` besides.
    // `ignorePipeSignal`: SIGPIPE ignored, as some parents leave it to their children.
    Spawned(const std::string& drive, const std::vector<std::string>& args,
            const std::vector<std::pair<std::string, std::string>>& env, bool ignorePipeSignal = false);
    ~Spawned();  // kills the child if it still runs
    Spawned(const Spawned&) = delete;
    Spawned& operator=(const Spawned&) = delete;

    int pid() const { return pid_; }
    // The next line of standard output, false at its end.
    bool readLine(std::string& line);
    // The reader goes away, as `head` does.
    void closeOutput();
    // Reads the rest of both outputs (unless closed) and waits: the raw wait status.
    int wait();
    const std::string& out() const { return out_; }
    const std::string& err() const { return err_; }

private:
    int pid_ = -1;
    int outFd_ = -1;
    int errFd_ = -1;
    std::string out_;
    std::string pending_;
    std::string err_;
};

}  // namespace endings_e2e
