// A tiny program for the keyboard tests: reads keys through the platform layer and prints their
// codes, one line each ("key 61" for an ordinary key, "ext 3B" for an extended one, "fail 38"
// for a read that failed).
//
//   kbdecho wait N    N waiting reads
//   kbdecho poll N    polls in a busy loop until N keys have come
//   kbdecho stream    (input not a terminal) 200 polls, then waiting reads until one fails
//
// On a terminal it first prints the terminal's mode before ("before ...") and after ("raw ...")
// the first keyboard call, then "ready"; "done" at the end.
#include "platform/os2.h"

#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::string describeMode() {
    termios mode{};
    if (tcgetattr(STDIN_FILENO, &mode) != 0) return "none";
    std::string text;
    char part[32];
    std::snprintf(part, sizeof part, "%x %x %x %x", unsigned(mode.c_iflag), unsigned(mode.c_oflag),
                  unsigned(mode.c_cflag), unsigned(mode.c_lflag));
    text = part;
    for (unsigned i = 0; i < NCCS; ++i) {
        std::snprintf(part, sizeof part, " %02x", unsigned(mode.c_cc[i]));
        text += part;
    }
    return text;
}

void printKey(const KBDKEYINFO& key) {
    if (key.fbStatus & KBDTRF_EXTENDED_CODE)
        std::printf("ext %02X %02X\n", key.chChar, key.chScan);
    else
        std::printf("key %02X\n", key.chChar);
    std::fflush(stdout);
}

bool hasKey(const KBDKEYINFO& key) { return (key.fbStatus & KBDTRF_FINAL_CHAR_IN) != 0; }

void startKeyboard() {
    std::printf("before %s\n", describeMode().c_str());
    KBDINFO info{};
    info.cb = sizeof info;
    KbdGetStatus(&info, 0);
    std::printf("raw %s\nready\n", describeMode().c_str());
    std::fflush(stdout);
}

int waitKeys(int count) {
    startKeyboard();
    for (int i = 0; i < count; ++i) {
        KBDKEYINFO key{};
        APIRET rc = KbdCharIn(&key, IO_WAIT, 0);
        if (rc != NO_ERROR) {
            std::printf("fail %u\n", unsigned(rc));
            return 0;
        }
        printKey(key);
    }
    std::printf("done\n");
    return 0;
}

int pollKeys(int count) {
    startKeyboard();
    int seen = 0;
    while (seen < count) {
        KBDKEYINFO key{};
        APIRET rc = KbdCharIn(&key, IO_NOWAIT, 0);
        if (rc != NO_ERROR) {
            std::printf("fail %u\n", unsigned(rc));
            return 0;
        }
        if (hasKey(key)) {
            printKey(key);
            ++seen;
        }
    }
    std::printf("done\n");
    return 0;
}

int streamKeys() {
    int polled = 0;
    for (int i = 0; i < 200; ++i) {
        KBDKEYINFO key{};
        if (KbdCharIn(&key, IO_NOWAIT, 0) == NO_ERROR && hasKey(key)) ++polled;
        usleep(500);
    }
    std::printf("polled %d\n", polled);
    for (;;) {
        KBDKEYINFO key{};
        APIRET rc = KbdCharIn(&key, IO_WAIT, 0);
        if (rc != NO_ERROR) {
            std::printf("fail %u\n", unsigned(rc));
            break;
        }
        printKey(key);
    }
    KBDKEYINFO key{};
    std::printf("again %u\n", unsigned(KbdCharIn(&key, IO_WAIT, 0)));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::string mode = argc > 1 ? argv[1] : "";
    int count = argc > 2 ? std::atoi(argv[2]) : 1;
    if (mode == "wait") return waitKeys(count);
    if (mode == "poll") return pollKeys(count);
    if (mode == "stream") return streamKeys();
    std::fprintf(stderr, "usage: kbdecho wait N | poll N | stream\n");
    return 2;
}
