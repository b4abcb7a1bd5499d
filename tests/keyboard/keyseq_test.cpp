// The decoding of escape sequences when they arrive in pieces or end early: nothing is decided
// before the sequence is complete, and what has begun is never split into loose letters.
#include <gtest/gtest.h>

#include "platform/console/keyseq.h"

#include <string>
#include <vector>

namespace {

struct DecodeRow {
    const char* what;
    std::string bytes;
    bool complete;  // nothing more will come
    std::size_t length;
    bool extended;
    unsigned code;  // chScan of an extended key, else chChar
};

TEST(KeySequences, PiecesAndEarlyEnds) {
    const std::vector<DecodeRow> rows = {
        {"Esc alone, more may come", "\x1b", false, 0, false, 0},
        {"Esc alone, nothing came", "\x1b", true, 1, false, 0x1B},
        {"CSI begun", "\x1b[1", false, 0, false, 0},
        {"CSI begun and left", "\x1b[1", true, 3, true, lx::kUnknownKeyScan},
        {"Linux console F-key begun", "\x1b[[", false, 0, false, 0},
        {"Linux console F-key left", "\x1b[[", true, 3, true, lx::kUnknownKeyScan},
        {"Alt+[", "\x1b[", true, 2, true, lx::kUnknownKeyScan},
        {"a control byte ends a sequence early", "\x1b[1\x07", false, 3, true, lx::kUnknownKeyScan},
        {"a terminal's answer is one key", "\x1b[?1;2c", false, 7, true, lx::kUnknownKeyScan},
        {"the key after a sequence waits its turn", "\x1b[A\x1b[B", false, 3, true, 0x48},
        {"Esc before a sequence", "\x1b\x1b[A", false, 1, false, 0x1B},
        {"F4 with Shift, CSI letter form", "\x1b[1;2S", false, 6, true, 0x57},
        {"an ordinary byte", "q\x1b", false, 1, false, 'q'},
    };
    for (const DecodeRow& row : rows) {
        SCOPED_TRACE(row.what);
        lx::DecodedKey key = lx::decodeKey(row.bytes, row.complete);
        EXPECT_EQ(key.length, row.length);
        if (row.length == 0) continue;
        EXPECT_EQ(key.extended, row.extended);
        EXPECT_EQ(row.extended ? unsigned(key.chScan) : unsigned(key.chChar), row.code);
        if (row.extended) {
            EXPECT_EQ(key.chChar, 0);
        }
    }
}

}  // namespace
