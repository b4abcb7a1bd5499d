// Standard input that is no terminal: its bytes are the keys, in order and untranslated; polls
// never report one, and once the input has ended every waiting read fails.
#include <gtest/gtest.h>

#include "support/harness.h"

#include <optional>
#include <string>
#include <vector>

namespace {

const char* const kKbdEcho = KBDECHO_BINARY;

struct StreamRow {
    const char* what;
    std::optional<std::string> input;  // none: /dev/null
    // Each key line shows one byte in hex, so 'y' is "key 79". The "again" line is a second read
    // after the end, which must fail just as the first did.
    const char* output;
};

TEST(StreamKeys, BytesInOrderNoPollsAndFailureAtTheEnd) {
    // A line feed stays 0A, and the three bytes of an arrow key stay three keys, where a terminal
    // would give one extended key. The row with a zero byte states its length, or the text would
    // be empty.
    const std::vector<StreamRow> rows = {
        {"/dev/null", std::nullopt, "polled 0\nfail 38\nagain 38\n"},
        {"an empty pipe", "", "polled 0\nfail 38\nagain 38\n"},
        {"letters and a line end", "yN\n", "polled 0\nkey 79\nkey 4E\nkey 0A\nfail 38\nagain 38\n"},
        {"an escape sequence stays bytes", "\x1b[A", "polled 0\nkey 1B\nkey 5B\nkey 41\nfail 38\nagain 38\n"},
        {"a zero byte and Ctrl+C", std::string("\0\x03", 2), "polled 0\nkey 00\nkey 03\nfail 38\nagain 38\n"},
    };
    for (const StreamRow& row : rows) {
        SCOPED_TRACE(row.what);
        support::RunOptions options;
        // The optional is handed on as it is, which keeps no input apart from empty input.
        options.input = row.input;
        support::RunResult result = support::run(kKbdEcho, {"stream"}, options);
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.out, row.output);
    }
}

TEST(StreamKeys, ALongInputIsReadWhole) {
    // The last byte differs from the rest, so a lost tail shows as a missing "key 79" and a byte
    // lost earlier as one "key 6E" too few.
    std::string input(10000, 'n');
    input += 'y';
    support::RunOptions options;
    options.input = input;
    support::RunResult result = support::run(kKbdEcho, {"stream"}, options);
    EXPECT_EQ(result.status, 0) << result.err;
    std::string expected = "polled 0\n";
    for (int i = 0; i < 10000; ++i) expected += "key 6E\n";
    expected += "key 79\nfail 38\nagain 38\n";
    EXPECT_EQ(result.out, expected);
}

}  // namespace
