// The keyboard on a real pseudo-terminal: escape sequences become one extended key, Ctrl+C is a
// key, polls see keys typed while they loop, and the terminal comes back as it was whatever ends
// the program.
#include <gtest/gtest.h>

#include "support/harness.h"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

const char* const kKbdEcho = KBDECHO_BINARY;

// The terminal's mode in kbdecho's own format, so that its "before" line can be compared.
std::string describeMode(int fd) {
    termios mode{};
    if (tcgetattr(fd, &mode) != 0) return "none";
    char part[32];
    std::snprintf(part, sizeof part, "%x %x %x %x", unsigned(mode.c_iflag), unsigned(mode.c_oflag),
                  unsigned(mode.c_cflag), unsigned(mode.c_lflag));
    std::string text = part;
    // Every control character is included, so a program that put back the flags but not VMIN or
    // VINTR would still be noticed.
    for (unsigned i = 0; i < NCCS; ++i) {
        std::snprintf(part, sizeof part, " %02x", unsigned(mode.c_cc[i]));
        text += part;
    }
    return text;
}

// The rest of the line that begins with `prefix` in the output.
std::string lineAfter(const std::string& output, const std::string& prefix) {
    std::size_t start = output.find(prefix);
    if (start == std::string::npos) return "";
    start += prefix.size();
    // The terminal ends lines with "\r\n", so the text stops before the '\r'. If that has not
    // arrived yet, the length becomes huge and substr takes all that is left.
    return output.substr(start, output.find('\r', start) - start);
}

// When a row gives several keys, "\r\n" stands between their lines but not after the last one.
// typeRows adds that last line end, and countKeys relies on its absence.
struct KeyRow {
    const char* what;
    std::string sent;
    const char* printed;  // kbdecho's lines, each ended by "\r\n" on the terminal
};

// Different terminals send different bytes for one key, and all must give the same code: F1 has
// three spellings here, each 3B. A sequence without a code gives a single FF, so that none of its
// bytes turns up as a letter.
const std::vector<KeyRow> kKeyRows = {
    {"F1, xterm", "\x1bOP", "ext 00 3B"},
    {"F1, Linux console", "\x1b[[A", "ext 00 3B"},
    {"F1, VT220", "\x1b[11~", "ext 00 3B"},
    {"F5, Linux console", "\x1b[[E", "ext 00 3F"},
    {"F6", "\x1b[17~", "ext 00 40"},
    {"Shift+F6", "\x1b[17;2~", "ext 00 59"},
    {"F10", "\x1b[21~", "ext 00 44"},
    {"F11", "\x1b[23~", "ext 00 85"},
    {"F12", "\x1b[24~", "ext 00 86"},
    {"Shift+F12", "\x1b[24;2~", "ext 00 88"},
    {"Shift+F1, xterm", "\x1b[1;2P", "ext 00 54"},
    {"Shift+F1, old xterm", "\x1bO2P", "ext 00 54"},
    {"Shift+F8, Linux console", "\x1b[32~", "ext 00 5B"},
    {"Up", "\x1b[A", "ext 00 48"},
    {"Down, application mode", "\x1bOB", "ext 00 50"},
    {"Left", "\x1b[D", "ext 00 4B"},
    {"Right", "\x1b[C", "ext 00 4D"},
    {"Shift+Up", "\x1b[1;2A", "ext 00 48"},
    {"Home, xterm", "\x1b[H", "ext 00 47"},
    {"Home, application mode", "\x1bOH", "ext 00 47"},
    {"Home, Linux console", "\x1b[1~", "ext 00 47"},
    {"End, xterm", "\x1b[F", "ext 00 4F"},
    {"End, Linux console", "\x1b[4~", "ext 00 4F"},
    {"PgUp", "\x1b[5~", "ext 00 49"},
    {"PgDn", "\x1b[6~", "ext 00 51"},
    {"Insert", "\x1b[2~", "ext 00 52"},
    {"Delete", "\x1b[3~", "ext 00 53"},
    {"Shift+Tab", "\x1b[Z", "ext 00 0F"},
    {"unknown sequence, then a letter", "\x1b[99~x", "ext 00 FF\r\nkey 78"},
    {"Ctrl+PgUp has no code here", "\x1b[5;5~", "ext 00 FF"},
    {"Alt+y is no loose y", "\x1by", "ext 00 FF"},
    {"lone Esc", "\x1b", "key 1B"},
    {"Esc twice", "\x1b\x1b", "key 1B\r\nkey 1B"},
    {"Ctrl+C", "\x03", "key 03"},
    {"Ctrl+\\", "\x1c", "key 1C"},
    {"Enter", "\r", "key 0D"},
    {"a letter", "y", "key 79"},
    {"a byte above 127", "\xe9", "key E9"},
};

// The keys of a row are its line feeds plus one: "ext 00 FF\r\nkey 78" has one line feed and
// counts as two. With 38 rows, two of them double, the sum is 40. The program is told this number,
// and one too high would leave it waiting for a key that never comes.
int countKeys(const std::vector<KeyRow>& rows) {
    int count = 0;
    for (const KeyRow& row : rows)
        for (const char* p = row.printed; *p; ++p) count += (p[0] == '\n') ? 1 : 0;
    return count + int(rows.size());
}

// Sends the rows one after the other, each once the previous one has been printed, and checks
// the whole transcript.
void typeRows(support::Pty& pty, const std::vector<KeyRow>& rows) {
    // The text starts with what has been printed so far and grows row by row, so a stray key
    // between two rows breaks the match.
    std::string expected = pty.output();
    for (const KeyRow& row : rows) {
        SCOPED_TRACE(row.what);
        // Rows must not be sent together: a lone Esc followed at once by the next row's y would be
        // read as Alt+y.
        pty.send(row.sent);
        expected += std::string(row.printed) + "\r\n";
        // A failed ASSERT leaves only this function, and the calling test goes on to its wait.
        ASSERT_TRUE(pty.waitFor(expected)) << pty.output();
    }
}

TEST(TerminalKeys, EachKeyArrivesAsOneCodeOrOneExtendedKey) {
    support::Pty pty(kKbdEcho, {"wait", std::to_string(countKeys(kKeyRows))});
    ASSERT_TRUE(pty.waitFor("ready\r\n")) << pty.output();
    typeRows(pty, kKeyRows);
    ASSERT_EQ(pty.wait(), 0);
    // "done\r\n" is six characters long, and the "ready\r\n" already seen guarantees that there
    // are at least six.
    EXPECT_EQ(pty.output().substr(pty.output().size() - 6), "done\r\n");
}

TEST(TerminalKeys, KeysTypedDuringAPollLoopAreSeen) {
    // The 4 must match the rows below: a, b, F6 and Esc. The two letters are sent in one write and
    // must still come out as two keys.
    support::Pty pty(kKbdEcho, {"poll", "4"});
    ASSERT_TRUE(pty.waitFor("ready\r\n")) << pty.output();
    typeRows(pty,
             {{"letters", "ab", "key 61\r\nkey 62"}, {"F6", "\x1b[17~", "ext 00 40"}, {"lone Esc", "\x1b", "key 1B"}});
    EXPECT_EQ(pty.wait(), 0);
}

TEST(TerminalKeys, TheTerminalIsRawWhileKeysAreRead) {
    support::Pty pty(kKbdEcho, {"wait", "1"});
    ASSERT_TRUE(pty.waitFor("ready\r\n")) << pty.output();
    termios raw{};
    // On Linux the master side reports the mode of the terminal the child uses, so the test can
    // look while the program waits for its key.
    ASSERT_EQ(tcgetattr(pty.masterFd(), &raw), 0);
    EXPECT_EQ(raw.c_lflag & (ECHO | ICANON), 0u);
    // With ICRNL set Enter would arrive as 0A instead of 0D, and with IXON set the terminal would
    // keep Ctrl+S and Ctrl+Q for itself.
    EXPECT_EQ(raw.c_iflag & (ICRNL | IXON), 0u);
    EXPECT_NE(raw.c_oflag & OPOST, 0u) << "line ends of the output are still translated";
    EXPECT_EQ(raw.c_cc[VINTR], _POSIX_VDISABLE) << "Ctrl+C is a key";
    EXPECT_EQ(raw.c_cc[VMIN], 1);
    pty.send("q");
    EXPECT_EQ(pty.wait(), 0);
}

TEST(TerminalKeys, TheTerminalIsRestoredAtNormalExit) {
    support::Pty pty(kKbdEcho, {"wait", "1"});
    ASSERT_TRUE(pty.waitFor("ready\r\n")) << pty.output();
    std::string before = lineAfter(pty.output(), "before ");
    // Without a change of mode the comparison at the end would prove nothing.
    ASSERT_NE(lineAfter(pty.output(), "raw "), before);
    pty.send("q");
    ASSERT_EQ(pty.wait(), 0);
    EXPECT_EQ(describeMode(pty.masterFd()), before);
}

// Every signal whose default action ends the process, the real-time ones and SIGIO (which a
// broken lease sends) among them.
TEST(TerminalKeys, TheTerminalIsRestoredWhenASignalEndsTheProgram) {
    for (int sig : {SIGINT, SIGQUIT, SIGSEGV, SIGIO, SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2, SIGXCPU, SIGXFSZ, SIGVTALRM,
                    SIGPROF, SIGPWR, SIGSYS, SIGSTKFLT, SIGRTMIN + 2, SIGRTMAX}) {
        SCOPED_TRACE(strsignal(sig));
        support::Pty pty(kKbdEcho, {"wait", "5"});
        ASSERT_TRUE(pty.waitFor("ready\r\n")) << pty.output();
        std::string before = lineAfter(pty.output(), "before ");
        ASSERT_EQ(kill(pty.pid(), sig), 0);
        EXPECT_NE(pty.wait(), 0);
        // A sanitizer reports a fault itself and exits.
        if (sig != SIGSEGV) {
            EXPECT_EQ(pty.endingSignal(), sig);
        }
        EXPECT_EQ(describeMode(pty.masterFd()), before);
        EXPECT_EQ(pty.output().find("done"), std::string::npos);
    }
}

// SIGTERM and SIGHUP ask for a stop on a terminal too: the waiting read fails as at the end of
// input, and the program ends as it does then, the terminal given back.
TEST(TerminalKeys, TerminationSignalsEndAWaitAndASecondOneTheProgram) {
    for (int sig : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(sig));
        support::Pty pty(kKbdEcho, {"wait", "5"});
        ASSERT_TRUE(pty.waitFor("ready\r\n")) << pty.output();
        const std::string before = lineAfter(pty.output(), "before ");
        ASSERT_EQ(kill(pty.pid(), sig), 0);
        ASSERT_TRUE(pty.waitFor("fail 38\r\n")) << pty.output();
        EXPECT_EQ(pty.wait(), 0);
        EXPECT_EQ(describeMode(pty.masterFd()), before);
    }
}

// A handled signal during a waiting read is no key and no end of input: the read goes on
// waiting and takes the key typed afterwards.
TEST(TerminalKeys, AHandledSignalDuringAWaitIsNoKey) {
    support::Pty pty(kKbdEcho, {"wait", "1"});
    ASSERT_TRUE(pty.waitFor("ready\r\n")) << pty.output();
    for (int sig : {SIGCONT, SIGWINCH, SIGCHLD, SIGCONT}) {
        ASSERT_EQ(kill(pty.pid(), sig), 0);
        ::usleep(50000);
    }
    EXPECT_FALSE(pty.waitFor("fail", 200)) << pty.output();
    pty.send("y");
    EXPECT_EQ(pty.wait(), 0);
    EXPECT_NE(pty.output().find("ready\r\nkey 79\r\ndone\r\n"), std::string::npos) << pty.output();
}

}  // namespace
