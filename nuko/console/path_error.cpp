// The path error line: a message, then the names joined, then a line feed.
#include "nuko/console/console.h"

#include "nuko/core/state.h"
#include "platform/os2.h"

#include <cstdio>

namespace nuko {

namespace {
// Every error line said makes the run end with the failure status.
void noteIfError(std::string_view message) {
    if (message.starts_with("ERROR:")) noteFailure();
}
}  // namespace

void printPathError(std::string_view message, std::initializer_list<std::string_view> texts) {
    noteIfError(message);
    // Names are written, never formatted: a "%" in a file name is just a character.
    std::fwrite(message.data(), 1, message.size(), stdout);
    for (std::string_view text : texts) LxWriteName(text.data(), ULONG(text.size()));
    std::fputc('\n', stdout);
}

namespace {
bool isContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }
}  // namespace

PathErrorStream::PathErrorStream(std::string_view message) {
    noteIfError(message);
    std::fwrite(message.data(), 1, message.size(), stdout);
}

void PathErrorStream::add(char c) {
    // Past kPiece only continuation bytes are taken; four of them in a row end every valid
    // sequence, so the piece can then be written whatever follows.
    if (filled_ >= kPiece && (!isContinuation(c) || filled_ == kPiece + 4)) flush();
    piece_[filled_++] = c;
}

void PathErrorStream::end() {
    flush();
    std::fputc('\n', stdout);
}

void PathErrorStream::flush() {
    LxWriteName(piece_, ULONG(filled_));
    filled_ = 0;
}

}  // namespace nuko
