// The dialogue in-process. Each case runs in a child process of its own, with standard input
// a pipe or a pseudo-terminal holding the keys and standard output a pipe, so that the
// keyboard layer starts afresh for every case.
#include "nuko/console/console.h"
#include "nuko/core/state.h"
#include "support/in_child.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

using Input = support::KeyInput;
using support::Exchange;
using support::inChild;

// Checks the keyboard reads, the prompts, the start confirmation and the path error line by
// feeding keys to a child process and comparing what it prints and returns. Each test passes
// inChild the kind of input, the keys and a function to run there. What the function returns comes
// back as the exchange's result, its standard output as the output. State that a function sets in
// nuko's globals stays in that child, so no case has to put it back.
int answerCode(nuko::PromptAnswer answer) { return int(answer); }

// ---------------------------------------------------------------------------------------------
// Single keys
// ---------------------------------------------------------------------------------------------

// The codes of successive waiting reads, written out as numbers.
std::function<int()> readCodes(int count) {
    // The count is captured by value because the function runs after readCodes has returned.
    return [count] {
        for (int i = 0; i < count; ++i) std::printf("%d ", nuko::readKey(true));
        return 0;
    };
}

TEST(ReadKey, PipeBytesAreKeysAndEndOfInputFails) {
    // Five reads meet three bytes: 121 is "y", 13 is Enter and 27 is Escape, which on a pipe is a
    // key by itself. The second -1 shows that the end of input is reported again on a further
    // read.
    EXPECT_EQ(inChild(Input::Pipe, "y\r\x1b", readCodes(5)).output, "121 13 27 -1 -1 ");
}

TEST(ReadKey, ExtendedKeyGivesZeroThenItsScanCode) {
    // The three reads must give 0, the scan code and then 113, the "q" typed after the sequence.
    // Were any byte of the sequence left over, it would show up in place of the 113.
    struct Case {
        const char* keys;
        const char* codes;
    } cases[] = {
        {"\x1bOPq", "0 59 113 "},      // F1
        {"\x1b[18~q", "0 65 113 "},    // F7: scan code of "A"
        {"\x1b[17;2~q", "0 89 113 "},  // Shift+F6: scan code of "Y"
        {"\x1b[Aq", "0 72 113 "},      // Up
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.codes);
        EXPECT_EQ(inChild(Input::Terminal, c.keys, readCodes(3)).output, c.codes);
    }
}

TEST(ReadKey, PollFindsNothingOnAPipeAndLeavesTheKeysThere) {
    const Exchange e = inChild(Input::Pipe, "k", [] {
        std::printf("%d %d ", nuko::readKey(false), nuko::readKey(true));
        return 0;
    });
    EXPECT_EQ(e.output, "-1 107 ");
}

TEST(WaitForKey, AnExtendedKeyIsOnePress) {
    // F1 reads as two codes, 0 and 59. If waitForKey took only the first, the next read would
    // print 59 instead of 122, the "z".
    const Exchange e = inChild(Input::Terminal, "\x1bOPz", [] {
        nuko::waitForKey();
        std::printf("%d", nuko::readKey(true));
        return 0;
    });
    EXPECT_EQ(e.output, "122");
}

TEST(WaitForKey, CtrlCIsAPressThatWantsOut) {
    // The two calls tell the presses apart by their return value: true for "z", false for the
    // Ctrl+C byte 3.
    const Exchange e = inChild(Input::Terminal, "z\x03", [] {
        const bool first = nuko::waitForKey();
        const bool second = nuko::waitForKey();
        std::printf("%d %d", int(first), int(second));
        return 0;
    });
    EXPECT_EQ(e.output, "1 0");
}

TEST(WaitForKey, ReturnsAtEndOfInput) {
    // The 7 arrives only if both calls come back, so neither the first nor a repeated wait hangs
    // on an input that has ended.
    const Exchange e = inChild(Input::Pipe, "", [] {
        nuko::waitForKey();
        nuko::waitForKey();
        return 7;
    });
    EXPECT_EQ(e.result, 7);
    EXPECT_EQ(e.output, "");
}

// ---------------------------------------------------------------------------------------------
// Prompts
// ---------------------------------------------------------------------------------------------

struct PromptCase {
    Input input;
    const char* keys;
    // The value the question returned, as an int, compared with the child's result.
    int answer;
    const char* output;
};

TEST(AskYesNo, OnlyTheLettersAnswerAndTheAcceptedOneIsEchoed) {
    // Keys that are no answer leave no trace in the output, so in the fourth case only "N" is
    // echoed. Its literal is split because the "a" after \x1b would otherwise be read as another
    // hexadecimal digit. Shift+F6 (\x1b[17;2~) has the scan code of "Y" and must not count as yes.
    // End of input answers 0 with a bare newline, and Ctrl+C answers 0 before the "y" behind it is
    // looked at.
    const PromptCase cases[] = {
        {Input::Pipe, "y", 1, "y\n"},
        {Input::Pipe, "Y", 1, "Y\n"},
        {Input::Pipe, "n", 0, "n\n"},
        {Input::Pipe,
         "\r\n 1\x1b"
         "aLN",
         0, "N\n"},
        {Input::Pipe, "", 0, "\n"},
        {Input::Pipe, "x7\r", 0, "\n"},
        {Input::Terminal, "\x1b[17;2~y", 1, "y\n"},
        {Input::Terminal, "\x1b[17;2~\x1b[B\rn", 0, "n\n"},
        {Input::Terminal, "x\x03y", 0, "^C\n"},
        {Input::Pipe, "\x03", 0, "^C\n"},
    };
    for (const PromptCase& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(std::string(c.keys)));
        const Exchange e = inChild(c.input, c.keys, [] { return int(nuko::askYesNo()); });
        EXPECT_EQ(e.result, c.answer);
        EXPECT_EQ(e.output, c.output);
    }
}

// At the abort question Ctrl+C means stop; the letters keep their meaning.
TEST(AskYesNo, CtrlCGivesTheAnswerAskedFor) {
    // Only Ctrl+C takes its answer from the argument. An "n" typed before it has already settled
    // the question as 0, and end of input is still 0 although true was passed.
    const PromptCase cases[] = {
        {Input::Terminal, "\x03", 1, "^C\n"},
        {Input::Terminal, "\x1b[B\x03", 1, "^C\n"},
        {Input::Terminal, "n\x03", 0, "n\n"},
        {Input::Pipe, "", 0, "\n"},
    };
    for (const PromptCase& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(std::string(c.keys)));
        const Exchange e = inChild(c.input, c.keys, [] { return int(nuko::askYesNo(true)); });
        EXPECT_EQ(e.result, c.answer);
        EXPECT_EQ(e.output, c.output);
    }
}

TEST(AskFourWay, LettersGiveTheirAnswersEndOfInputAborts) {
    using nuko::PromptAnswer;
    // "l" means All and "a" means Abort, so F7, whose scan code is that of "A", would abort the
    // run if its second code were taken for a letter. The "n" after it must be the answer instead.
    // In "\r09xq-A" six keys are passed over before the "A" counts.
    const PromptCase cases[] = {
        {Input::Pipe, "y", answerCode(PromptAnswer::Yes), "y\n"},
        {Input::Pipe, "N", answerCode(PromptAnswer::No), "N\n"},
        {Input::Pipe, "l", answerCode(PromptAnswer::All), "l\n"},
        {Input::Pipe, "L", answerCode(PromptAnswer::All), "L\n"},
        {Input::Pipe, "a", answerCode(PromptAnswer::Abort), "a\n"},
        {Input::Pipe, "\r09xq-A", answerCode(PromptAnswer::Abort), "A\n"},
        {Input::Pipe, "", answerCode(PromptAnswer::Abort), "\n"},
        {Input::Pipe, "\r\r", answerCode(PromptAnswer::Abort), "\n"},
        {Input::Terminal, "\x1b[18~n", answerCode(PromptAnswer::No), "n\n"},
        {Input::Terminal, "\x1b[[A\x1b[1~y", answerCode(PromptAnswer::Yes), "y\n"},
        {Input::Terminal, "\x1b[A\x03", answerCode(PromptAnswer::Abort), "^C\n"},
    };
    for (const PromptCase& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(std::string(c.keys)));
        const Exchange e = inChild(c.input, c.keys, [] { return int(nuko::askFourWay()); });
        EXPECT_EQ(e.result, c.answer);
        EXPECT_EQ(e.output, c.output);
    }
}

TEST(AskDeleteFile, ShowsThePathTheWayTheNameWasGiven) {
    struct Case {
        const char* displayDrive;
        // Where the shown part of the full path begins. In C:\WORK\sub\A.TXT offset 8 skips
        // "C:\WORK\" and leaves sub\A.TXT, while offset 2 skips only "C:", which displayDrive then
        // puts back in the second case.
        LONG displayOffset;
        bool eaMode;
        const char* output;
    } cases[] = {
        {"", 8, false, "Delete file sub\\A.TXT ([Y]es [N]o A[l]l [A]bort) -> y\n"},
        {"C:", 2, false, "Delete file C:\\WORK\\sub\\A.TXT ([Y]es [N]o A[l]l [A]bort) -> y\n"},
        {"", 2, true, "Delete extended attribute(s) of file \\WORK\\sub\\A.TXT ([Y]es [N]o A[l]l [A]bort) -> y\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output);
        const Exchange e = inChild(Input::Pipe, "y", [&c] {
            std::snprintf(nuko::target.displayDrive, sizeof nuko::target.displayDrive, "%s", c.displayDrive);
            nuko::target.displayOffset = c.displayOffset;
            if (c.eaMode) nuko::settings.filePrompt = nuko::kFilePromptEa;
            return int(nuko::askDeleteFile("C:\\WORK\\sub\\A.TXT"));
        });
        EXPECT_EQ(e.result, answerCode(nuko::PromptAnswer::Yes));
        EXPECT_EQ(e.output, c.output);
    }
}

TEST(AskRemoveDir, AsksForTheDirectory) {
    const Exchange e = inChild(Input::Pipe, "l", [] {
        // Skips the 8 characters of "C:\WORK\". The %s in the name has to come out as typed, so
        // the path must not be used as a format.
        nuko::target.displayOffset = 8;
        return int(nuko::askRemoveDir("C:\\WORK\\old%s"));
    });
    EXPECT_EQ(e.result, answerCode(nuko::PromptAnswer::All));
    EXPECT_EQ(e.output, "Remove directory old%s ([Y]es [N]o A[l]l [A]bort) -> l\n");
}

// ---------------------------------------------------------------------------------------------
// The abort check (the question itself is shown through a terminal in dialogue_e2e)
// ---------------------------------------------------------------------------------------------

TEST(CheckAbortKey, NoKeyPressedMeansGoOnWithoutAWord) {
    const Exchange e = inChild(Input::Pipe, "y", [] {
        const bool stop = nuko::checkAbortKey();
        // 2 stands apart from the 0 and 1 of askYesNo, so a wrong stop cannot pass for an answer.
        return stop ? 2 : int(nuko::askYesNo());
    });
    EXPECT_EQ(e.result, 1);  // the "y" was left for the prompt
    EXPECT_EQ(e.output, "y\n");
}

// ---------------------------------------------------------------------------------------------
// The start confirmation
// ---------------------------------------------------------------------------------------------

struct StartCase {
    std::vector<std::string> names;
    bool recurse;
    // Anything but 0 changes the heading to extended attributes; the cases try both -1 and 2.
    short eaCount;
    const char* output;
};

TEST(ConfirmStart, ListsNamesThenListsThenAsks) {
    // Names starting with @ are gathered under their own heading after the plain ones, each group
    // in the order typed, even when the two are mixed. With list files alone, the first heading
    // and the empty line before it are left out.
    const StartCase cases[] = {
        {{"a.txt", "sub\\*.tmp"},
         false,
         0,
         "\n  Deleting files\n    a.txt\n    sub\\*.tmp\n  Start deletion ([Y]es [N]o) -> y\n"},
        {{"@one.lst", "a.txt", "@two.lst", "b%s.txt"},
         false,
         0,
         "\n  Deleting files\n    a.txt\n    b%s.txt\n"
         "  Reading files from\n    @one.lst\n    @two.lst\n"
         "  Start deletion ([Y]es [N]o) -> y\n"},
        {{"@one.lst"},
         true,
         0,
         "  Reading files from\n    @one.lst\n"
         "  WARNING: deletion will affect files in subdirectories\n"
         "  Start deletion ([Y]es [N]o) -> y\n"},
        {{"a.txt"},
         false,
         -1,
         "\n  Deleting extended attributes of files\n    a.txt\n  Start deletion ([Y]es [N]o) -> y\n"},
        {{"a.txt", "@x"},
         true,
         2,
         "\n  Deleting extended attributes of files\n    a.txt\n  Reading files from\n    @x\n"
         "  WARNING: deletion will affect files in subdirectories\n"
         "  Start deletion ([Y]es [N]o) -> y\n"},
    };
    for (const StartCase& c : cases) {
        SCOPED_TRACE(c.output);
        const Exchange e = inChild(Input::Pipe, "y", [&c] {
            std::vector<std::string> args{"nuko"};
            args.insert(args.end(), c.names.begin(), c.names.end());
            args.push_back("/Q");  // an option: never listed
            std::vector<char*> argv;
            // The pointers lead into the strings of args, so args must not grow or change from
            // here on.
            for (std::string& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            // "/Q" is the last argument. With two names args holds four strings, and the index is
            // 3.
            nuko::runControl.firstOptionIndex = short(args.size() - 1);
            nuko::settings.recurse = c.recurse ? 1 : 0;
            nuko::settings.eaNames.count = c.eaCount;
            return int(nuko::confirmStart(argv.data()));
        });
        EXPECT_EQ(e.result, 1);
        EXPECT_EQ(e.output, c.output);
    }
}

TEST(ConfirmStart, AnswerNoOrEndOfInputDoesNotStart) {
    // In "\r5n" Enter and "5" are passed over and "n" answers. The empty string is end of input,
    // which also gives 0 but echoes no letter.
    for (const char* keys : {"\r5n", ""}) {
        const Exchange e = inChild(Input::Pipe, keys, [] {
            char* argv[] = {const_cast<char*>("nuko"), const_cast<char*>("a"), nullptr};
            // Index 2 is the closing null pointer: there are no options, and "a" is the only name.
            nuko::runControl.firstOptionIndex = 2;
            return int(nuko::confirmStart(argv));
        });
        EXPECT_EQ(e.result, 0);
        EXPECT_EQ(e.output,
                  std::string("\n  Deleting files\n    a\n  Start deletion ([Y]es [N]o) -> ") + (*keys ? "n\n" : "\n"));
    }
}

// ---------------------------------------------------------------------------------------------
// The path error line
// ---------------------------------------------------------------------------------------------

TEST(PrintPathError, TextsArePrintedLiterallyAndJoined) {
    // The pieces are joined with nothing between them, so "C:\dir%\" and "x%%" print as
    // C:\dir%\x%%. Both percent signs must survive, as a format would reduce them to one. With no
    // pieces only the message and the newline remain.
    struct Case {
        std::function<void()> call;
        const char* output;
    } cases[] = {
        {[] { nuko::printPathError("ERROR: path or filename too long: ", {}); },
         "ERROR: path or filename too long: \n"},
        {[] { nuko::printPathError("ERROR: path or filename too long: ", {"a%s%d%n.txt"}); },
         "ERROR: path or filename too long: a%s%d%n.txt\n"},
        {[] {
             nuko::printPathError("ERROR: path or filename too long: ", {"C:\\dir%\\", "x%%"});
         },
         "ERROR: path or filename too long: C:\\dir%\\x%%\n"},
    };
    for (const Case& c : cases) {
        const Exchange e = inChild(Input::Pipe, "", [&c] {
            c.call();
            return 0;
        });
        EXPECT_EQ(e.output, c.output);
    }
}

}  // namespace
