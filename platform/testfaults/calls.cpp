// The test build's system-call faults: a test can make the nth call of one system call that a
// program makes fail with a chosen errno, so that it can sweep the real binaries through every
// failure the layer can meet, the way LX_TEST_FAIL_ALLOCATION sweeps its allocations.
//
// Linked into the test build's programs only, never into a release. Each call below stands in
// front of the C library's function of the same name (the program's own definition comes first
// in the dynamic lookup, so every call the layer and the C++ library make reaches it) and
// passes on to the library's own one, found with dlsym(RTLD_NEXT). So every call site of the
// layer is covered as it stands, with nothing added to it.
//
//   LX_TEST_FAIL_CALL=statx:3:EIO  the 3rd statx of the process fails with EIO, once
//   LX_TEST_FAIL_CALL=statx:1:EIO:f7.dat  the 1st statx that names an entry f7.dat (its last
//                                  component) fails, whichever thread makes it: only calls that
//                                  name it count towards the nth
//   LX_TEST_CALL_COUNTS=file       at exit, each call's name and how often it was made
//   LX_TEST_CALL_TRACE=file        each call that names an entry (open, openat, openat2, mkdir,
//                                  mkdirat) as it is made: its name, its number and the entry's
//                                  path
//
// All three are inert unless set. No header that declares these functions is included here, so that
// each is defined exactly as the library exports it, whatever its declaration says.
#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

namespace {

using ssize_type = long;
using mode_type = unsigned int;
using off_type = long;

// The calls that can fail, in the order the counts are written.
enum Call : int {
    kOpen,
    kOpenat,
    kRead,
    kWrite,
    kGetdents64,
    kStatx,
    kFstatat,
    kFstat,
    kReaddir,
    kOpendir,
    kFdopendir,
    kRenameat,
    kRenameat2,
    kUnlinkat,
    kMkdirat,
    kMkdir,
    kUtimensat,
    kFtruncate,
    kFdatasync,
    kReadlink,
    kGetxattr,
    kLgetxattr,
    kFgetxattr,
    kSetxattr,
    kFsetxattr,
    kFremovexattr,
    kFlistxattr,
    kLlistxattr,
    kChmod,
    kTcsetattr,
    kFchmodat2,
    kGetxattrat,
    kOpenat2,
    kCallCount
};

constexpr const char* kNames[kCallCount] = {
    "open",      "openat",    "read",      "write",      "getdents64",   "statx",      "fstatat",
    "fstat",     "readdir",   "opendir",   "fdopendir",  "renameat",     "renameat2",  "unlinkat",
    "mkdirat",   "mkdir",     "utimensat", "ftruncate",  "fdatasync",    "readlink",   "getxattr",
    "lgetxattr", "fgetxattr", "setxattr",  "fsetxattr",  "fremovexattr", "flistxattr", "llistxattr",
    "chmod",     "tcsetattr", "fchmodat2", "getxattrat", "openat2"};

struct ErrnoName {
    const char* name;
    int value;
};
constexpr ErrnoName kErrnos[] = {{"EIO", EIO},       {"ENOSPC", ENOSPC}, {"EACCES", EACCES},  {"EPERM", EPERM},
                                 {"EROFS", EROFS},   {"EINTR", EINTR},   {"ENOENT", ENOENT},  {"ENOMEM", ENOMEM},
                                 {"EDQUOT", EDQUOT}, {"ESTALE", ESTALE}, {"ENOTDIR", ENOTDIR}};

struct Armed {
    bool read = false;
    int call = -1;  // none
    unsigned long nth = 0;
    int error = 0;
    const char* name = nullptr;  // only the calls that name this entry count
};

// Read at the first call, which the main thread makes before a walk starts any other thread.
Armed armed;
// Counted by every thread of a walk.
std::atomic<unsigned long> counts[kCallCount];
std::atomic<unsigned long> namedCount{0};
const char* countFile = nullptr;
const char* traceFile = nullptr;

int errnoNamed(const char* text) {
    for (const ErrnoName& known : kErrnos)
        if (std::strcmp(known.name, text) == 0) return known.value;
    return int(std::strtol(text, nullptr, 10));
}

// "name:n:ERRNO"; anything else arms nothing.
void readArming() {
    armed.read = true;
    countFile = std::getenv("LX_TEST_CALL_COUNTS");
    traceFile = std::getenv("LX_TEST_CALL_TRACE");
    const char* text = std::getenv("LX_TEST_FAIL_CALL");
    if (text == nullptr) return;
    const char* colon = std::strchr(text, ':');
    if (colon == nullptr) return;
    char* rest = nullptr;
    const unsigned long nth = std::strtoul(colon + 1, &rest, 10);
    if (rest == nullptr || *rest != ':' || nth == 0) return;
    for (int call = 0; call < kCallCount; ++call) {
        if (std::strlen(kNames[call]) == std::size_t(colon - text) &&
            std::strncmp(kNames[call], text, std::size_t(colon - text)) == 0) {
            armed.call = call;
            armed.nth = nth;
            char error[16] = {};
            const char* name = std::strchr(rest + 1, ':');
            std::strncpy(
                error, rest + 1,
                std::min(sizeof error - 1, std::size_t((name ? name : rest + 1 + std::strlen(rest + 1)) - (rest + 1))));
            armed.error = errnoNamed(error);
            if (name != nullptr) armed.name = name + 1;
        }
    }
}

bool namesArmedEntry(const char* path) {
    if (path == nullptr) return false;
    const char* slash = std::strrchr(path, '/');
    return std::strcmp(slash != nullptr ? slash + 1 : path, armed.name) == 0;
}

// Counts the call (`path`: the entry it names, if any); true (errno set) when it is the one to
// fail.
bool fails(Call call, const char* path = nullptr) {
    if (!armed.read) readArming();
    unsigned long count = counts[call].fetch_add(1, std::memory_order_relaxed) + 1;
    if (call != armed.call || armed.error == 0) return false;
    if (armed.name != nullptr) {
        if (!namesArmedEntry(path)) return false;
        count = namedCount.fetch_add(1, std::memory_order_relaxed) + 1;
    }
    if (count != armed.nth) return false;
    errno = armed.error;
    return true;
}

template <typename Function>
Function real(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

void appendNumber(char* line, std::size_t& at, unsigned long value) {
    char digits[24];
    int count = 0;
    do {
        digits[count++] = char('0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (count > 0) line[at++] = digits[--count];
}

void appendText(char* line, std::size_t& at, std::size_t size, const char* text, std::size_t length) {
    if (length > size - at) length = size - at;
    std::memcpy(line + at, text, length);
    at += length;
}

// "openat 9 /tmp/nk.1/WORK/.Trash-0/files": the call just counted and the entry it names, a
// relative name with the path of its directory descriptor (as /proc/self/fd tells it). Written
// through the library's own calls, so that tracing counts nothing and changes no errno.
void trace(Call call, int directory, const char* path) {
    if (traceFile == nullptr) return;
    static auto openReal = real<int (*)(const char*, int, ...)>("open");
    static auto writeReal = real<ssize_type (*)(int, const void*, unsigned long)>("write");
    static auto readlinkReal = real<ssize_type (*)(const char*, char*, unsigned long)>("readlink");
    static int fd = openReal(traceFile, 01 | 0100 | 02000 | 02000000, 0600);  // O_WRONLY|O_CREAT|O_APPEND|O_CLOEXEC
    if (fd < 0 || path == nullptr) return;
    const int saved = errno;
    char line[8192];
    const std::size_t size = sizeof line - 1;
    std::size_t at = 0;
    appendText(line, at, size, kNames[call], std::strlen(kNames[call]));
    line[at++] = ' ';
    appendNumber(line, at, counts[call].load());
    line[at++] = ' ';
    constexpr int kCurrentDirectory = -100;  // AT_FDCWD
    if (path[0] != '/' && directory != kCurrentDirectory) {
        char link[32] = "/proc/self/fd/";
        std::size_t linkAt = std::strlen(link);
        appendNumber(link, linkAt, static_cast<unsigned long>(directory));
        link[linkAt] = '\0';
        const ssize_type length = readlinkReal(link, line + at, size - at);
        if (length > 0) at += std::size_t(length);
        if (at < size) line[at++] = '/';
    }
    appendText(line, at, size, path, std::strlen(path));
    line[at++] = '\n';
    writeReal(fd, line, at);
    errno = saved;
}

// The counts go out through the library's own calls, so that writing them counts nothing.
__attribute__((destructor)) void writeCounts() {
    if (countFile == nullptr) return;
    static auto openReal = real<int (*)(const char*, int, ...)>("open");
    static auto writeReal = real<ssize_type (*)(int, const void*, unsigned long)>("write");
    static auto closeReal = real<int (*)(int)>("close");
    const int fd = openReal(countFile, 01 | 0100 | 01000 | 02000000, 0600);  // O_WRONLY|O_CREAT|O_TRUNC|O_CLOEXEC
    if (fd < 0) return;
    for (int call = 0; call < kCallCount; ++call) {
        char line[64];
        const std::size_t nameLength = std::strlen(kNames[call]);
        std::memcpy(line, kNames[call], nameLength);
        std::size_t at = nameLength;
        line[at++] = ' ';
        appendNumber(line, at, counts[call].load());
        line[at++] = '\n';
        if (writeReal(fd, line, at) < 0) break;
    }
    closeReal(fd);
}

}  // namespace

// Each call: counted, failed when armed for it, else passed on.
#define LX_FAULTY(call, result, name, params, args, failure) \
    extern "C" result name params {                          \
        static auto next = real<result(*) params>(#name);    \
        if (fails(call)) return failure;                     \
        return next args;                                    \
    }

extern "C" int open(const char* path, int flags, ...) {
    static auto next = real<int (*)(const char*, int, ...)>("open");
    va_list list;
    va_start(list, flags);
    const mode_type mode = va_arg(list, mode_type);
    va_end(list);
    const bool failed = fails(kOpen);
    trace(kOpen, -100, path);
    if (failed) return -1;
    return next(path, flags, mode);
}

extern "C" int openat(int directory, const char* path, int flags, ...) {
    static auto next = real<int (*)(int, const char*, int, ...)>("openat");
    va_list list;
    va_start(list, flags);
    const mode_type mode = va_arg(list, mode_type);
    va_end(list);
    const bool failed = fails(kOpenat);
    trace(kOpenat, directory, path);
    if (failed) return -1;
    return next(directory, path, flags, mode);
}

struct statx;
struct stat;
struct dirent;
struct timespec;
struct termios;

LX_FAULTY(kRead, ssize_type, read, (int fd, void* buffer, unsigned long size), (fd, buffer, size), -1)
// Standard output is left out: the sweep is of the calls on files and terminals, and what a
// failed write of the output does is tested on its own (a full disk, a reader gone).
extern "C" ssize_type write(int fd, const void* buffer, unsigned long size) {
    static auto next = real<ssize_type (*)(int, const void*, unsigned long)>("write");
    constexpr int kStandardOutput = 1;
    if (fd != kStandardOutput && fails(kWrite)) return -1;
    return next(fd, buffer, size);
}
LX_FAULTY(kGetdents64, ssize_type, getdents64, (int fd, void* buffer, unsigned long size), (fd, buffer, size), -1)
extern "C" int statx(int directory, const char* path, int flags, unsigned mask, struct statx* out) {
    static auto next = real<int (*)(int, const char*, int, unsigned, struct statx*)>("statx");
    if (fails(kStatx, path)) return -1;
    return next(directory, path, flags, mask, out);
}
LX_FAULTY(kFstatat, int, fstatat, (int directory, const char* path, struct stat* out, int flags),
          (directory, path, out, flags), -1)
LX_FAULTY(kFstat, int, fstat, (int fd, struct stat* out), (fd, out), -1)
LX_FAULTY(kReaddir, struct dirent*, readdir, (void* dir), (dir), nullptr)
LX_FAULTY(kOpendir, void*, opendir, (const char* path), (path), nullptr)
LX_FAULTY(kFdopendir, void*, fdopendir, (int fd), (fd), nullptr)
LX_FAULTY(kRenameat, int, renameat, (int from, const char* old, int to, const char* name), (from, old, to, name), -1)
LX_FAULTY(kRenameat2, int, renameat2, (int from, const char* old, int to, const char* name, unsigned flags),
          (from, old, to, name, flags), -1)
LX_FAULTY(kUnlinkat, int, unlinkat, (int directory, const char* path, int flags), (directory, path, flags), -1)
extern "C" int mkdirat(int directory, const char* path, mode_type mode) {
    static auto next = real<int (*)(int, const char*, mode_type)>("mkdirat");
    const bool failed = fails(kMkdirat);
    trace(kMkdirat, directory, path);
    if (failed) return -1;
    return next(directory, path, mode);
}

extern "C" int mkdir(const char* path, mode_type mode) {
    static auto next = real<int (*)(const char*, mode_type)>("mkdir");
    const bool failed = fails(kMkdir);
    trace(kMkdir, -100, path);
    if (failed) return -1;
    return next(path, mode);
}
LX_FAULTY(kUtimensat, int, utimensat, (int directory, const char* path, const struct timespec* times, int flags),
          (directory, path, times, flags), -1)
LX_FAULTY(kFtruncate, int, ftruncate, (int fd, off_type length), (fd, length), -1)
LX_FAULTY(kFdatasync, int, fdatasync, (int fd), (fd), -1)
LX_FAULTY(kReadlink, ssize_type, readlink, (const char* path, char* buffer, unsigned long size), (path, buffer, size),
          -1)
LX_FAULTY(kGetxattr, ssize_type, getxattr, (const char* path, const char* name, void* value, unsigned long size),
          (path, name, value, size), -1)
LX_FAULTY(kLgetxattr, ssize_type, lgetxattr, (const char* path, const char* name, void* value, unsigned long size),
          (path, name, value, size), -1)
LX_FAULTY(kFgetxattr, ssize_type, fgetxattr, (int fd, const char* name, void* value, unsigned long size),
          (fd, name, value, size), -1)
LX_FAULTY(kSetxattr, int, setxattr,
          (const char* path, const char* name, const void* value, unsigned long size, int flags),
          (path, name, value, size, flags), -1)
LX_FAULTY(kFsetxattr, int, fsetxattr, (int fd, const char* name, const void* value, unsigned long size, int flags),
          (fd, name, value, size, flags), -1)
LX_FAULTY(kFremovexattr, int, fremovexattr, (int fd, const char* name), (fd, name), -1)
LX_FAULTY(kFlistxattr, ssize_type, flistxattr, (int fd, char* list, unsigned long size), (fd, list, size), -1)
LX_FAULTY(kLlistxattr, ssize_type, llistxattr, (const char* path, char* list, unsigned long size), (path, list, size),
          -1)
LX_FAULTY(kChmod, int, chmod, (const char* path, mode_type mode), (path, mode), -1)
LX_FAULTY(kTcsetattr, int, tcsetattr, (int fd, int when, const struct termios* mode), (fd, when, mode), -1)

// The calls the library has no function for yet, made through syscall(): each is counted under
// its own name (and openat2, which names an entry, traced and failed by it as statx is). The numbers are those of x86-64 and arm64 alike.
// Six arguments are passed on whatever the call takes: the last of them may lie beyond what the
// caller pushed (a call of fewer arguments), which the kernel never reads, and which the address
// sanitizer must not take for an overflow.
extern "C" __attribute__((no_sanitize("address"))) long syscall(long number, ...) {
    static auto next = real<long (*)(long, ...)>("syscall");
    va_list list;
    va_start(list, number);
    long arguments[6];
    for (long& argument : arguments) argument = va_arg(list, long);
    va_end(list);
    constexpr long kFchmodat2Number = 452;
    constexpr long kGetxattratNumber = 464;
    constexpr long kOpenat2Number = 437;
    if (number == kFchmodat2Number && fails(kFchmodat2)) return -1;
    if (number == kGetxattratNumber && fails(kGetxattrat)) return -1;
    if (number == kOpenat2Number) {
        const char* path = reinterpret_cast<const char*>(arguments[1]);
        const bool failed = fails(kOpenat2, path);
        trace(kOpenat2, int(arguments[0]), path);
        if (failed) return -1;
    }
    return next(number, arguments[0], arguments[1], arguments[2], arguments[3], arguments[4], arguments[5]);
}
