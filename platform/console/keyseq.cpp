// The escape sequences of function and cursor keys, as xterm and its kin (ESC [ and ESC O, with
// ";2" for Shift) and the Linux console (ESC [[A for F1, ESC [1~ for Home) send them, turned into
// the PC scan codes that an OS/2 program knows.
#include "platform/console/keyseq.h"

namespace lx {
namespace {

constexpr char kEsc = '\x1b';

constexpr UCHAR kUp = 0x48, kDown = 0x50, kLeft = 0x4B, kRight = 0x4D;
constexpr UCHAR kHome = 0x47, kEnd = 0x4F, kPageUp = 0x49, kPageDown = 0x51;
constexpr UCHAR kInsert = 0x52, kDelete = 0x53, kBackTab = 0x0F;

// xterm's modifier parameter: 1 + (1 Shift, 2 Alt, 4 Ctrl); absent means none.
constexpr int kNoModifier = 1;
constexpr int kShift = 2;

DecodedKey extendedKey(std::size_t length, UCHAR scan) { return DecodedKey{length, 0, scan, true}; }
DecodedKey unknownKey(std::size_t length) { return extendedKey(length, kUnknownKeyScan); }
DecodedKey waitForMore() { return DecodedKey{}; }

// F1..F12, plain or shifted. Other modifiers have codes of their own on OS/2 that no program here
// asks for; they stay unknown keys rather than pass for the plain key.
UCHAR functionKey(int number, int modifier) {
    if (number < 1 || number > 12) return kUnknownKeyScan;
    if (modifier == kNoModifier) return number <= 10 ? UCHAR(0x3B + number - 1) : UCHAR(0x85 + number - 11);
    if (modifier == kShift) return number <= 10 ? UCHAR(0x54 + number - 1) : UCHAR(0x87 + number - 11);
    return kUnknownKeyScan;
}

// Shift does not change the code of a cursor key on OS/2; only the shift state does.
UCHAR cursorKey(UCHAR scan, int modifier) {
    return (modifier == kNoModifier || modifier == kShift) ? scan : kUnknownKeyScan;
}

// The final letter shared by ESC [ and ESC O: arrows, Home, End, F1..F4.
UCHAR letterKey(char final, int modifier) {
    switch (final) {
    case 'A': return cursorKey(kUp, modifier);
    case 'B': return cursorKey(kDown, modifier);
    case 'C': return cursorKey(kRight, modifier);
    case 'D': return cursorKey(kLeft, modifier);
    case 'H': return cursorKey(kHome, modifier);
    case 'F': return cursorKey(kEnd, modifier);
    case 'P': return functionKey(1, modifier);
    case 'Q': return functionKey(2, modifier);
    case 'R': return functionKey(3, modifier);
    case 'S': return functionKey(4, modifier);
    default: return kUnknownKeyScan;
    }
}

// ESC [ n ~. Home and End come as 1 and 4 from the Linux console, as 7 and 8 from rxvt; 25 to
// 34 are the Linux console's (and rxvt's) Shift+F3..F10.
UCHAR tildeKey(int number, int modifier) {
    switch (number) {
    case 1:
    case 7: return cursorKey(kHome, modifier);
    case 2: return cursorKey(kInsert, modifier);
    case 3: return cursorKey(kDelete, modifier);
    case 4:
    case 8: return cursorKey(kEnd, modifier);
    case 5: return cursorKey(kPageUp, modifier);
    case 6: return cursorKey(kPageDown, modifier);
    case 11:
    case 12:
    case 13:
    case 14:
    case 15: return functionKey(number - 10, modifier);
    case 17:
    case 18:
    case 19:
    case 20:
    case 21: return functionKey(number - 11, modifier);
    case 23:
    case 24: return functionKey(number - 12, modifier);
    case 25:
    case 26: return modifier == kNoModifier ? functionKey(number - 22, kShift) : kUnknownKeyScan;
    case 28:
    case 29: return modifier == kNoModifier ? functionKey(number - 23, kShift) : kUnknownKeyScan;
    case 31:
    case 32:
    case 33:
    case 34: return modifier == kNoModifier ? functionKey(number - 24, kShift) : kUnknownKeyScan;
    default: return kUnknownKeyScan;
    }
}

bool isParameterByte(char c) { return c >= 0x30 && c <= 0x3F; }
bool isIntermediateByte(char c) { return c >= 0x20 && c <= 0x2F; }
bool isFinalByte(char c) { return c >= 0x40 && c <= 0x7E; }

// The parameters "n;m" of a sequence. False when they hold anything else (private markers,
// more than two numbers), which no key of ours sends.
struct Parameters {
    int number = 1;
    int modifier = kNoModifier;
    bool plain = true;
};
Parameters readParameters(std::string_view text) {
    Parameters p;
    int values[2] = {-1, -1};
    int index = 0;
    for (char c : text) {
        if (c == ';') {
            if (++index > 1) p.plain = false;
            continue;
        }
        if (c < '0' || c > '9' || index > 1) {
            p.plain = false;
            continue;
        }
        int& v = values[index];
        v = (v < 0 ? 0 : v) * 10 + (c - '0');
        if (v > 9999) v = 9999;
    }
    if (values[0] >= 0) p.number = values[0];
    if (values[1] >= 0) p.modifier = values[1];
    return p;
}

// ESC [ [ A..E: the Linux console's F1..F5.
DecodedKey linuxConsoleKey(std::string_view bytes, bool complete) {
    if (bytes.size() < 4) return complete ? unknownKey(bytes.size()) : waitForMore();
    char c = bytes[3];
    return extendedKey(4, (c >= 'A' && c <= 'E') ? functionKey(c - 'A' + 1, kNoModifier) : kUnknownKeyScan);
}

// ESC [ or ESC O, then parameter and intermediate bytes, then one final byte. A byte that cannot
// belong to a sequence ends it early: what came before it is one unknown key.
DecodedKey controlSequence(std::string_view bytes, bool complete) {
    bool ss3 = bytes[1] == 'O';
    std::size_t i = 2;
    while (i < bytes.size() && isParameterByte(bytes[i])) ++i;
    std::size_t parametersEnd = i;
    while (i < bytes.size() && isIntermediateByte(bytes[i])) ++i;
    if (i == bytes.size()) return complete ? unknownKey(i) : waitForMore();
    char final = bytes[i];
    if (!isFinalByte(final)) return unknownKey(i);
    std::size_t length = i + 1;
    if (parametersEnd != i) return unknownKey(length);

    Parameters p = readParameters(bytes.substr(2, parametersEnd - 2));
    if (!p.plain) return unknownKey(length);
    if (ss3) {
        // Old xterms put the modifier straight after the O: ESC O 2 P is Shift+F1.
        int modifier = parametersEnd > 2 ? p.number : kNoModifier;
        return extendedKey(length, letterKey(final, modifier));
    }
    if (final == '~') return extendedKey(length, tildeKey(p.number, p.modifier));
    if (final == 'Z') return extendedKey(length, parametersEnd == 2 ? kBackTab : kUnknownKeyScan);
    return extendedKey(length, letterKey(final, p.modifier));
}

}  // namespace

DecodedKey decodeKey(std::string_view bytes, bool complete) {
    if (bytes.empty()) return waitForMore();
    if (bytes[0] != kEsc) return DecodedKey{1, UCHAR(bytes[0]), 0, false};
    if (bytes.size() == 1) return complete ? DecodedKey{1, UCHAR(kEsc), 0, false} : waitForMore();

    char second = bytes[1];
    // Esc pressed twice: the first is a key of its own, the second begins anew.
    if (second == kEsc) return DecodedKey{1, UCHAR(kEsc), 0, false};
    if (second == '[' && bytes.size() >= 3 && bytes[2] == '[') return linuxConsoleKey(bytes, complete);
    if (second == '[' || second == 'O') {
        if (bytes.size() == 2) return complete ? unknownKey(2) : waitForMore();
        return controlSequence(bytes, complete);
    }
    // Esc and one more key at once is Alt with that key: one key, never its loose letter.
    return unknownKey(2);
}

}  // namespace lx
