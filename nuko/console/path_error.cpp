// The path error line: a message, then the names joined, then a line feed.
#include "nuko/console/console.h"

#include "nuko/core/parallel.h"
#include "nuko/core/state.h"
#include "platform/os2.h"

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
    parallel::write(message);
    for (std::string_view text : texts) parallel::writeName(text);
    parallel::write("\n");
}

namespace {
bool isContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }
}  // namespace

PathErrorStream::PathErrorStream(std::string_view message) {
    noteIfError(message);
    parallel::write(message);
}

void PathErrorStream::add(char c) {
    // Past kPiece only continuation bytes are taken; four of them in a row end every valid
    // sequence, so the piece can then be written whatever follows.
    if (filled_ >= kPiece && (!isContinuation(c) || filled_ == kPiece + 4)) flush();
    piece_[filled_++] = c;
}

void PathErrorStream::end() {
    flush();
    parallel::write("\n");
}

void PathErrorStream::flush() {
    parallel::writeName(std::string_view(piece_, filled_));
    filled_ = 0;
}

}  // namespace nuko
