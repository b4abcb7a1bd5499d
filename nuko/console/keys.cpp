// The single-key read: one key per call, raw and unechoed, waiting or polling. An extended key
// (cursor or function key) arrives as two codes, 0 and then its scan code, which is held back
// for the next call.
#include "nuko/console/console.h"

#include "platform/os2.h"

#include <cstdio>

namespace nuko {
namespace {

constexpr HKBD kKeyboard = 0;
constexpr USHORT kModeBits = 0x7F;  // echo, input mode and the other low mode bits

// A waiting read fails only when input has ended or the keyboard cannot be read at all. A few
// attempts ride out a read that a signal interrupted; after them the read gives up, so that a
// prompt nobody can answer never waits or spins for ever.
constexpr int kWaitAttempts = 3;

int pendingCode = kNoKey;
// Only the main thread reads keys.
bool ctrlCTyped = false;

// Keeps the keyboard in binary mode, without echo or line editing, for the length of one read,
// and sets the saved mode back afterwards. A status that cannot be read is left as it is.
class RawKeyboard {
public:
    RawKeyboard() {
        saved_.cb = sizeof saved_;
        switched_ = KbdGetStatus(&saved_, kKeyboard) == NO_ERROR;
        if (!switched_) return;
        KBDINFO raw = saved_;
        raw.fsMask = USHORT((saved_.fsMask & ~kModeBits) | KEYBOARD_BINARY_MODE);
        KbdSetStatus(&raw, kKeyboard);
    }
    ~RawKeyboard() {
        if (switched_) KbdSetStatus(&saved_, kKeyboard);
    }
    RawKeyboard(const RawKeyboard&) = delete;
    RawKeyboard& operator=(const RawKeyboard&) = delete;

private:
    KBDINFO saved_{};
    bool switched_ = false;
};

int keyFromRecord(const KBDKEYINFO& key) {
    const bool extended = (key.chChar == 0 || key.chChar == 0xE0) && (key.fbStatus & KBDTRF_EXTENDED_CODE) != 0;
    if (!extended) return key.chChar;
    pendingCode = key.chScan;
    return 0;
}

int readFromKeyboard(bool wait) {
    RawKeyboard raw;
    // Shown only once the keyboard is raw, so that a key typed the moment the question appears
    // is neither echoed nor held back for a line.
    if (wait) std::fflush(stdout);
    for (int failures = 0;;) {
        KBDKEYINFO key{};
        if (KbdCharIn(&key, wait ? IO_WAIT : IO_NOWAIT, kKeyboard) != NO_ERROR) {
            if (!wait || ++failures >= kWaitAttempts) return kNoKey;
            continue;
        }
        if ((key.fbStatus & KBDTRF_FINAL_CHAR_IN) != 0) return keyFromRecord(key);
        if (!wait) return kNoKey;
    }
}

}  // namespace

int readKey(bool wait) {
    if (pendingCode != kNoKey) {
        const int code = pendingCode;
        pendingCode = kNoKey;
        return code;
    }
    return readFromKeyboard(wait);
}

void noteCtrlC() { ctrlCTyped = true; }
bool interruptedByCtrlC() { return ctrlCTyped; }

bool waitForKey() {
    constexpr int kCtrlC = 3;
    const int key = readKey(true);
    if (key == 0) readKey(true);
    if (key == kCtrlC) noteCtrlC();
    // Where no key can be pressed, the signal that asked for a stop is the Ctrl+C.
    return key != kCtrlC && !LxStopRequested();
}

}  // namespace nuko
