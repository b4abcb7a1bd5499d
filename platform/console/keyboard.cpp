// KbdGetStatus, KbdSetStatus and KbdCharIn on standard input, or on the controlling terminal
// while standard input is an input list. On a terminal the keys are read raw and escape
// sequences become extended keys; any other input (a pipe, a file, /dev/null) gives its bytes
// in order to waiting reads, and nothing to polls, since nobody can press a key there. The
// choices are listed in platform/README.md.
#include "platform/console/keyseq.h"
#include "platform/console/stop_signals.h"
#include "platform/console/terminal.h"
#include "platform/os2.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#include <cerrno>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

namespace {

constexpr int kInput = STDIN_FILENO;
constexpr HKBD kDefaultKeyboard = 0;
constexpr USHORT kEchoBits = KEYBOARD_ECHO_ON | KEYBOARD_ECHO_OFF;
constexpr USHORT kInputModeBits = KEYBOARD_BINARY_MODE | KEYBOARD_ASCII_MODE;
constexpr USHORT kTurnAroundEnter = 0x0D;

// The bytes of one key press arrive together; a lone Esc is known by nothing following it.
constexpr int kEscapeWaitMs = 40;
// A poll reads the clock only every so many calls, and looks at the terminal only when this
// long has passed since the last look: the abort check polls once per byte of a content search.
constexpr unsigned kPollsPerClockRead = 16;
constexpr std::int64_t kLookIntervalNs = 4'000'000;

std::int64_t coarseClockNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    return std::int64_t(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

struct Key {
    UCHAR chChar = 0;
    UCHAR chScan = 0;
    bool extended = false;
};

enum class Outcome { Key, NoKey, Ended };

// Bytes read from the input and not yet taken as keys.
class ByteQueue {
public:
    std::string_view bytes() const { return std::string_view(bytes_).substr(head_); }
    bool empty() const { return head_ == bytes_.size(); }
    void take(std::size_t count) {
        head_ += count;
        if (head_ == bytes_.size()) {
            bytes_.clear();
            head_ = 0;
        }
    }
    void append(const char* data, std::size_t count) { bytes_.append(data, count); }

private:
    std::string bytes_;
    std::size_t head_ = 0;
};

class TerminalKeys {
public:
    void setInput(int fd) { input_ = fd; }
    void lookNow() { lookNow_ = true; }

    Outcome next(Key& key, bool wait) {
        for (;;) {
            // A stop asked for by a signal answers a question as the end of input does.
            if (wait && lx::stopRequested()) return Outcome::Ended;
            if (takeQueued(key, false)) return Outcome::Key;
            if (!queue_.empty()) {  // an escape sequence has begun: wait briefly for the rest
                if (readAvailable(kEscapeWaitMs) == Read::Bytes) continue;
                takeQueued(key, true);
                return Outcome::Key;
            }
            if (ended_) return wait ? Outcome::Ended : Outcome::NoKey;
            if (!wait && !lookDue()) return Outcome::NoKey;
            Read read = readAvailable(wait ? -1 : 0);
            if (read == Read::Ended) ended_ = true;
            if (read != Read::Bytes && !wait) return Outcome::NoKey;
        }
    }

private:
    enum class Read { Bytes, Nothing, Ended };

    bool takeQueued(Key& key, bool complete) {
        if (queue_.empty()) return false;
        lx::DecodedKey decoded = lx::decodeKey(queue_.bytes(), complete);
        if (decoded.length == 0) return false;
        queue_.take(decoded.length);
        key = Key{decoded.chChar, decoded.chScan, decoded.extended};
        // Keys often come in bursts; the next poll looks again at once, so that the abort
        // check can throw away everything typed ahead.
        lookNow_ = true;
        return true;
    }

    bool lookDue() {
        if (lookNow_) {
            lookNow_ = false;
            return true;
        }
        if (++pollsSinceClock_ < kPollsPerClockRead) return false;
        pollsSinceClock_ = 0;
        std::int64_t now = coarseClockNs();
        if (now - lastLookNs_ < kLookIntervalNs) return false;
        lastLookNs_ = now;
        return true;
    }

    // Whatever the terminal has, waiting up to timeoutMs (-1: for ever) for the first byte. A
    // signal that is handled (SIGCONT, SIGWINCH) interrupts the wait and is no key; a stop asked
    // for ends it, whichever thread the signal came to.
    Read readAvailable(int timeoutMs) {
        lx::keepTerminalRaw();
        pollfd fds[2] = {{input_, POLLIN, 0}, {lx::stopWakeDescriptor(), POLLIN, 0}};
        const int ready = poll(fds, 2, timeoutMs);
        if (ready <= 0) return (ready < 0 && errno != EINTR) ? Read::Ended : Read::Nothing;
        pollfd& input = fds[0];
        if (input.revents == 0) return Read::Nothing;
        if (!(input.revents & POLLIN)) return Read::Ended;  // hung up
        char buffer[256];
        ssize_t count = read(input_, buffer, sizeof buffer);
        if (count > 0) {
            queue_.append(buffer, std::size_t(count));
            return Read::Bytes;
        }
        if (count < 0 && (errno == EINTR || errno == EAGAIN)) return Read::Nothing;
        return Read::Ended;
    }

    int input_ = kInput;
    ByteQueue queue_;
    bool ended_ = false;
    bool lookNow_ = true;
    unsigned pollsSinceClock_ = 0;
    std::int64_t lastLookNs_ = 0;
};

class StreamKeys {
public:
    Outcome next(Key& key, bool wait) {
        if (!wait) return Outcome::NoKey;
        if (queue_.empty() && !refill()) return Outcome::Ended;
        key = Key{UCHAR(queue_.bytes()[0]), 0, false};
        queue_.take(1);
        return Outcome::Key;
    }

private:
    // Waits in poll beside the stop's wake descriptor, so that a stop asked for while a
    // question waits for a writer that never comes ends the wait, whichever thread the signal
    // came to; any other signal that interrupts it is no byte and no end.
    bool refill() {
        while (!ended_) {
            if (lx::stopRequested()) return false;
            pollfd fds[2] = {{kInput, POLLIN, 0}, {lx::stopWakeDescriptor(), POLLIN, 0}};
            const int ready = poll(fds, 2, -1);
            if (ready < 0) {
                if (errno == EINTR) continue;
                ended_ = true;
                break;
            }
            if (fds[0].revents == 0) continue;
            char buffer[4096];
            ssize_t count = read(kInput, buffer, sizeof buffer);
            if (count > 0) {
                queue_.append(buffer, std::size_t(count));
                return true;
            }
            if (count < 0 && errno == EINTR) continue;
            ended_ = true;
        }
        return false;
    }

    ByteQueue queue_;
    bool ended_ = false;
};

// Set by LxKeyboardFromTerminal before the keyboard is first used.
bool fromControllingTerminal = false;
bool keyboardStarted = false;

class Keyboard {
public:
    static Keyboard& get() {
        static Keyboard keyboard;
        return keyboard;
    }

    USHORT mask() const { return echo_ | inputMode_; }
    // The echo and input-mode bits are kept and reported back; the terminal itself stays raw
    // and unechoed throughout (the programs echo what they accept).
    void setMask(USHORT mask) {
        if (mask & kEchoBits) echo_ = mask & kEchoBits;
        if (mask & kInputModeBits) inputMode_ = mask & kInputModeBits;
    }

    // A terminal that could not be made raw at the first call is tried again here, so that it is
    // raw before the program shows a question, not only at the read that waits for its key.
    void lookAtTerminal() {
        if (source_ == Source::Terminal) lx::keepTerminalRaw();
    }

    void lookNow() {
        if (source_ == Source::Terminal) terminalKeys_.lookNow();
    }

    Outcome next(Key& key, bool wait) {
        switch (source_) {
        case Source::Terminal: return terminalKeys_.next(key, wait);
        case Source::Stream: return streamKeys_.next(key, wait);
        case Source::None: break;
        }
        return wait ? Outcome::Ended : Outcome::NoKey;
    }

private:
    enum class Source { Terminal, Stream, None };

    Keyboard() {
        keyboardStarted = true;
        if (!fromControllingTerminal) {
            source_ = lx::startRawTerminal(kInput) ? Source::Terminal : Source::Stream;
            lx::catchStopSignals(source_ == Source::Stream);
            return;
        }
        // Standard input is the list. Without a controlling terminal nobody can press a key,
        // so every question is answered as at the end of input.
        const int tty = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (tty >= 0 && lx::startRawTerminal(tty)) {
            terminalKeys_.setInput(tty);
            source_ = Source::Terminal;
            lx::catchStopSignals(false);
            return;
        }
        if (tty >= 0) close(tty);
        source_ = Source::None;
        lx::catchStopSignals(true);
    }

    Source source_ = Source::None;
    USHORT echo_ = KEYBOARD_ECHO_ON;
    USHORT inputMode_ = KEYBOARD_ASCII_MODE;
    TerminalKeys terminalKeys_;
    StreamKeys streamKeys_;
};

bool validStatusRecord(const KBDINFO* info) { return info != nullptr && info->cb == sizeof(KBDINFO); }

ULONG keyTimeMs() { return ULONG(coarseClockNs() / 1'000'000); }

}  // namespace

APIRET LxKeyboardFromTerminal() {
    if (keyboardStarted) return ERROR_INVALID_PARAMETER;
    fromControllingTerminal = true;
    return NO_ERROR;
}

void LxKeyboardLookNow() {
    if (keyboardStarted) Keyboard::get().lookNow();
}

APIRET KbdGetStatus(KBDINFO* pkbdinfo, HKBD hkbd) {
    if (hkbd != kDefaultKeyboard) return ERROR_INVALID_HANDLE;
    if (!validStatusRecord(pkbdinfo)) return ERROR_INVALID_PARAMETER;
    pkbdinfo->fsMask = Keyboard::get().mask();
    pkbdinfo->chTurnAround = kTurnAroundEnter;
    pkbdinfo->fsInterim = 0;
    pkbdinfo->fsState = 0;
    return NO_ERROR;
}

APIRET KbdSetStatus(KBDINFO* pkbdinfo, HKBD hkbd) {
    if (hkbd != kDefaultKeyboard) return ERROR_INVALID_HANDLE;
    if (!validStatusRecord(pkbdinfo)) return ERROR_INVALID_PARAMETER;
    Keyboard& keyboard = Keyboard::get();
    keyboard.setMask(pkbdinfo->fsMask);
    keyboard.lookAtTerminal();
    return NO_ERROR;
}

APIRET KbdCharIn(KBDKEYINFO* pkbci, USHORT fWait, HKBD hkbd) {
    if (hkbd != kDefaultKeyboard) return ERROR_INVALID_HANDLE;
    if (pkbci == nullptr || (fWait != IO_WAIT && fWait != IO_NOWAIT)) return ERROR_INVALID_PARAMETER;
    *pkbci = KBDKEYINFO{};
    Key key;
    switch (Keyboard::get().next(key, fWait == IO_WAIT)) {
    case Outcome::NoKey: return NO_ERROR;
    case Outcome::Ended: return ERROR_HANDLE_EOF;
    case Outcome::Key: break;
    }
    pkbci->chChar = key.chChar;
    pkbci->chScan = key.chScan;
    pkbci->fbStatus = KBDTRF_FINAL_CHAR_IN | (key.extended ? KBDTRF_EXTENDED_CODE : 0);
    pkbci->time = keyTimeMs();
    return NO_ERROR;
}
