// The status line of long work on a terminal: one line drawn in place below everything else,
// which no other output ever lands on.
//
// Every thread of a run may print, through the C stream, while another thread draws the line.
// So the line is kept here, between the stream and the terminal: standard output is the
// layer's watched stream (output_watch.cpp), whose every write, once the line is begun, first
// erases the line and, when the write ends a line, draws it again below, in the same write(2).
// The line itself is drawn only at the start of a line; while a line is half written (a
// question waits for its key) it is only kept, and comes back when that line ends. Into a pipe
// or a file nothing of it is ever written, and nothing is changed.
#include "platform/console/output.h"
#include "platform/os2.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

namespace {

std::mutex screen;
// With the lock: the line to draw (empty: none), its width, and what of it the screen shows.
std::string line;
std::size_t lineColumns = 0;
std::size_t shownColumns = 0;  // 0: no status line on the screen
bool atLineStart = true;       // the terminal's cursor is at the start of an empty line
bool begun = false;

bool writeAll(const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(STDOUT_FILENO, data, size);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        data += written;
        size -= std::size_t(written);
    }
    return true;
}

// With the lock: what takes the status line off the screen, leaving the cursor where it began.
void appendErase(std::string& out) {
    if (shownColumns == 0) return;
    out += '\r';
    out.append(shownColumns, ' ');
    out += '\r';
    shownColumns = 0;
}

// With the lock, at the start of a line: the status line drawn there.
void appendLine(std::string& out) {
    if (line.empty()) return;
    out += line;
    shownColumns = lineColumns;
}

// A test that compares what a terminal received byte for byte would see the line come and go
// at whatever moment its run passed a second; such tests run without it.
bool turnedOffForTests() {
    const char* value = std::getenv("LX_TEST_NO_STATUS_LINE");
    return value != nullptr && *value != '\0';
}

}  // namespace

bool lx::writeAroundStatusLine(const char* data, std::size_t size, bool (*sink)(const char*, std::size_t)) {
    const std::lock_guard<std::mutex> lock(screen);
    if (!begun) return false;
    thread_local std::string out;
    out.clear();
    appendErase(out);
    out.append(data, size);
    if (size > 0) atLineStart = data[size - 1] == '\n';
    if (atLineStart) appendLine(out);
    sink(out.data(), out.size());
    return true;
}

APIRET LxBeginStatusLine() {
    const std::lock_guard<std::mutex> lock(screen);
    if (begun) return NO_ERROR;
    if (!::isatty(STDOUT_FILENO) || turnedOffForTests()) return ERROR_INVALID_HANDLE;
    // Every write of standard output must come through the watched stream, line by line, so
    // that none lands on the line.
    if (const APIRET rc = LxWatchOutput(); rc != NO_ERROR) return rc;
    begun = true;
    return NO_ERROR;
}

void LxShowStatusLine(const char* text, ULONG length, ULONG columns) {
    const std::lock_guard<std::mutex> lock(screen);
    if (!begun) return;
    line.assign("\r").append(text, length);
    const std::size_t before = shownColumns;
    lineColumns = columns;
    if (!atLineStart) return;
    std::string out = line;
    // What a longer line before left on the screen goes too.
    if (before > columns) out.append(before - columns, ' ');
    shownColumns = before > columns ? before : columns;
    writeAll(out.data(), out.size());
}

void LxEraseStatusLine() {
    const std::lock_guard<std::mutex> lock(screen);
    line.clear();
    std::string out;
    appendErase(out);
    if (!out.empty()) writeAll(out.data(), out.size());
}
