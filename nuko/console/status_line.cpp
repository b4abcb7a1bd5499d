// The status line: one line drawn in place on a terminal while long work goes on, never into a
// pipe or a file. Every line NUKO prints ends with a line feed, so the status line always
// starts at the left edge of an empty line; it is kept shorter than the terminal is wide, so
// that it never wraps, and erasing it leaves that line empty again.
#include "nuko/console/console.h"

#include "nuko/core/parallel.h"
#include "platform/os2.h"

#include <cstdio>
#include <string>
#include <vector>

namespace nuko {
namespace {

constexpr std::string_view kEllipsis = "...";

// 0: no status line on the screen. Only the main thread draws one, and only while no other
// thread walks: their lines would come between.
thread_local std::size_t shownColumns = 0;

// One character of a name as the status line shows it. Control bytes and bytes that are no
// part of valid UTF-8 are shown as "?", so that a file name cannot move the cursor; every
// character beyond ASCII is counted as two columns, since it may be a wide one.
struct Shown {
    std::string_view bytes;
    std::size_t columns;
};

std::size_t sequenceLength(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    std::size_t length = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 && lead <= 0xDF ? 2 : 0;
    if (lead >= 0xF5 || length == 0 || at + length > text.size()) return 0;
    for (std::size_t i = 1; i < length; ++i)
        if ((byte(at + i) & 0xC0) != 0x80) return 0;
    const unsigned char second = byte(at + 1);
    if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second >= 0xA0) || (lead == 0xF0 && second < 0x90) ||
        (lead == 0xF4 && second >= 0x90))
        return 0;                                 // overlong, a surrogate, or beyond U+10FFFF
    if (lead == 0xC2 && second < 0xA0) return 0;  // a C1 control
    return length;
}

Shown characterAt(std::string_view text, std::size_t at) {
    const unsigned char c = static_cast<unsigned char>(text[at]);
    if (c >= 0x20 && c < 0x7F) return {text.substr(at, 1), 1};
    if (const std::size_t length = sequenceLength(text, at); length > 0) return {text.substr(at, length), 2};
    return {"?", 1};
}

// The name fitted into `room` columns: whole when it fits, else "..." and as much of its end
// (the file's own name) as fits.
std::string fitName(std::string_view name, std::size_t room, std::size_t& columns) {
    std::vector<Shown> characters;
    std::size_t total = 0;
    for (std::size_t at = 0; at < name.size();) {
        characters.push_back(characterAt(name, at));
        total += characters.back().columns;
        const std::size_t length = sequenceLength(name, at);
        at += length > 0 ? length : 1;
    }
    std::size_t first = 0;
    std::size_t ellipsis = 0;
    columns = total;
    if (total > room) {
        ellipsis = kEllipsis.size() <= room ? kEllipsis.size() : 0;
        first = characters.size();
        columns = ellipsis;
        while (first > 0 && columns + characters[first - 1].columns <= room) columns += characters[--first].columns;
    }
    std::string shown(ellipsis > 0 ? kEllipsis : std::string_view());
    for (std::size_t i = first; i < characters.size(); ++i) shown += characters[i].bytes;
    return shown;
}

void writeBlanks(std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) std::fputc(' ', stdout);
}

}  // namespace

void showStatusLine(std::string_view before, std::string_view name, std::string_view after) {
    if (parallel::isWorker() || parallel::subtreesOutstanding()) return;
    ULONG width = 0;
    if (LxQueryOutputTerminal(&width) != NO_ERROR) return;
    // The last column stays free: a line that fills it makes some terminals wrap at once.
    const std::size_t usable = width > 1 ? width - 1 : 0;
    if (before.size() + after.size() >= usable) return;
    std::size_t nameColumns = 0;
    const std::string shownName = fitName(name, usable - before.size() - after.size(), nameColumns);
    const std::size_t columns = before.size() + nameColumns + after.size();
    std::fputc('\r', stdout);
    std::fwrite(before.data(), 1, before.size(), stdout);
    std::fwrite(shownName.data(), 1, shownName.size(), stdout);
    std::fwrite(after.data(), 1, after.size(), stdout);
    // What a longer line before left on the screen goes too.
    if (columns < shownColumns) writeBlanks(shownColumns - columns);
    if (columns > shownColumns) shownColumns = columns;
    std::fflush(stdout);
}

void eraseStatusLine() {
    if (shownColumns == 0) return;
    std::fputc('\r', stdout);
    writeBlanks(shownColumns);
    std::fputc('\r', stdout);
    shownColumns = 0;
    std::fflush(stdout);
}

}  // namespace nuko
