// The exact-spelling rule for names typed without wildcards.
#include "platform/walk/spelling.h"

#include "platform/calls/internal.h"
#include "platform/os2.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

namespace lx {

namespace {
// One setting for the whole process, read afresh by each lookup, so a change made through
// LxSetExactSpelling applies from the next one.
bool exactSpelling = false;
}  // namespace

bool exactSpellingOnly() { return exactSpelling; }

// The order of entries does not matter: for typed `readme`, meeting `README`, `readme`, `Readme`
// leaves `others_` at 2, but `chosen_` becomes `readme` and stays so, and the result is One.
void SpellingChoice::consider(std::string_view entry) {
    if (entry == typed_) {
        exact_ = true;
        chosen_.assign(entry);
        return;
    }
    if (++others_ == 1 && !exact_) chosen_.assign(entry);
}

Spelling SpellingChoice::result() const {
    if (exact_) return Spelling::One;
    if (others_ == 0) return Spelling::None;
    return others_ == 1 ? Spelling::One : Spelling::Ambiguous;
}

namespace {
struct DirCloser {
    void operator()(DIR* dir) const { closedir(dir); }
};
}  // namespace

Spelling chooseInDirectory(int directoryFd, std::string_view typed, SpellingMatch matches, std::string& chosen) {
    const std::string name(typed);
    struct stat status {};
    if (typed.find('\\') == std::string_view::npos) {
        if (retryInterrupted([&] { return fstatat(directoryFd, name.c_str(), &status, AT_SYMLINK_NOFOLLOW); }) == 0) {
            chosen = name;
            return Spelling::One;
        }
        // A name whose status cannot be read is not absent: it is said, never passed over.
        if (errno != ENOENT && errno != ENAMETOOLONG) return Spelling::Unreadable;
    }
    if (exactSpelling) return Spelling::None;
    // Opening "." gives an independent read position; a dup of `directoryFd` would share the
    // caller's.
    const int fd = retryInterrupted([&] { return openat(directoryFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
    if (fd < 0) return Spelling::Unreadable;
    std::unique_ptr<DIR, DirCloser> dir(fdopendir(fd));
    if (!dir) {
        // A failed fdopendir leaves `fd` ours to close, and close may overwrite the errno that
        // explains Unreadable. After success the stream owns `fd`, and closedir closes it.
        const int error = errno;
        close(fd);
        errno = error;
        return Spelling::Unreadable;
    }
    SpellingChoice choice(typed);
    for (;;) {
        // Cleared before each read, because readdir returns null both at the end, leaving errno
        // alone, and on an error.
        errno = 0;
        const dirent* entry = readdir(dir.get());
        if (entry == nullptr) break;
        const std::string_view candidate(entry->d_name);
        if (candidate.find('\\') != std::string_view::npos) continue;
        if (matches(typed, candidate)) choice.consider(candidate);
    }
    // readdir says a read error only through errno.
    if (errno != 0) return Spelling::Unreadable;
    // Meaningful only with One: None leaves it empty, Ambiguous leaves the first match met.
    chosen = choice.chosen();
    return choice.result();
}

}  // namespace lx

APIRET LxSetExactSpelling(bool exact) {
    lx::exactSpelling = exact;
    return NO_ERROR;
}
