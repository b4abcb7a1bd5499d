// Reading an @ input list in blocks and handing it out line by line.
#include "nuko/run/list_file.h"

#include "nuko/console/console.h"
#include "nuko/core/ascii.h"
#include "nuko/core/memory.h"
#include "nuko/core/open_file.h"

#include <cstring>
#include <new>
#include <optional>
#include <string_view>

namespace nuko {

namespace {
constexpr ULONG kReadBlock = 16384;
}  // namespace

// Lives in a block of its own, so that the read block costs no stack; closed when it goes.
struct ListFile {
    ListFile(OpenFile opened, ListKind listKind) : file(std::move(opened)), kind(listKind) {}
    OpenFile file;
    ListKind kind;
    ULONG filled = 0;    // bytes in block
    ULONG position = 0;  // next byte of block to hand out
    bool atEnd = false;
    bool failed = false;
    char block[kReadBlock];
};

namespace {

enum class Next : short { Byte, End, Error };

Next nextByte(ListFile& list, char& c) {
    if (list.position == list.filled) {
        if (list.atEnd) return Next::End;
        if (list.failed) return Next::Error;
        ULONG got = 0;
        if (DosRead(list.file.handle(), list.block, kReadBlock, &got) != NO_ERROR) {
            list.failed = true;
            return Next::Error;
        }
        list.filled = got;
        list.position = 0;
        if (got == 0) {
            list.atEnd = true;
            return Next::End;
        }
    }
    c = list.block[list.position++];
    return Next::Byte;
}

// Blanks and tabs met after the kept part of a line: they belong to the name only when a
// character other than a blank follows, so they wait, counted as runs, until one does.
class PendingBlanks {
public:
    // False when the blank cannot be held: more changes between blank and tab than there are
    // runs. The caller writes the runs held so far, even if the line should end in them.
    bool add(char c) {
        if (count_ > 0 && runs_[count_ - 1].c == c) {
            ++runs_[count_ - 1].times;
            return true;
        }
        if (count_ == kRuns) return false;
        runs_[count_++] = {c, 1};
        return true;
    }
    void writeTo(PathErrorStream& out) {
        for (int i = 0; i < count_; ++i)
            for (unsigned long long n = 0; n < runs_[i].times; ++n) out.add(runs_[i].c);
        count_ = 0;
    }

private:
    static constexpr int kRuns = 16;
    struct Run {
        char c;
        unsigned long long times;
    };
    Run runs_[kRuns];
    int count_ = 0;
};

// A name takes slashes as separators; the refused line is shown as a name would be.
char asInName(char c) { return c == '/' ? '\\' : c; }

// Collects one line's bytes: leading blanks dropped, at most kListLineKeep kept. A line that
// grows beyond that (and is not a comment) is refused as it is read. A NUL byte is never given
// to it: the reader ends the list there.
class LineBuilder {
public:
    explicit LineBuilder(ListLine& line) : line_(line) {
        line_.length = 0;
        line_.refused = false;
        line_.text[0] = '\0';
    }
    ~LineBuilder() {
        line_.text[line_.length] = '\0';
        if (!refusal_) return;
        refusal_->end();
        line_.refused = true;
    }
    LineBuilder(const LineBuilder&) = delete;
    LineBuilder& operator=(const LineBuilder&) = delete;

    void add(char c) {
        if (leading_ && isBlank(c)) return;
        leading_ = false;
        if (line_.length < kListLineKeep) {
            line_.text[line_.length++] = c;
            return;
        }
        if (line_.text[0] == ';') return;  // a comment is skipped whole, whatever its length
        // The line is over-long once something other than a blank follows its kept part.
        if (isBlank(c) && pending_.add(c)) return;
        if (!refusal_) startRefusal();
        pending_.writeTo(*refusal_);
        if (isBlank(c)) {
            pending_.add(c);
            return;
        }
        refusal_->add(asInName(c));
    }

private:
    void startRefusal() {
        refusal_.emplace(kTooLong);
        for (int i = 0; i < line_.length; ++i) refusal_->add(asInName(line_.text[i]));
    }

    ListLine& line_;
    bool leading_ = true;
    PendingBlanks pending_;
    std::optional<PathErrorStream> refusal_;
};

// Collects one name of a --files0-from list: every byte kept, at most kListLineKeep of them;
// a longer name is refused as it is read, named whole.
class NameBuilder {
public:
    explicit NameBuilder(ListLine& line) : line_(line) {
        line_.length = 0;
        line_.refused = false;
        line_.text[0] = '\0';
    }
    ~NameBuilder() {
        line_.text[line_.length] = '\0';
        if (!refusal_) return;
        refusal_->end();
        line_.refused = true;
    }
    NameBuilder(const NameBuilder&) = delete;
    NameBuilder& operator=(const NameBuilder&) = delete;

    void add(char c) {
        if (line_.length < kListLineKeep) {
            line_.text[line_.length++] = c;
            return;
        }
        if (!refusal_) {
            refusal_.emplace(kTooLong);
            for (int i = 0; i < line_.length; ++i) refusal_->add(asInName(line_.text[i]));
        }
        refusal_->add(asInName(c));
    }

private:
    ListLine& line_;
    std::optional<PathErrorStream> refusal_;
};

APIRET openByKind(const char* name, ListKind kind, HFILE& handle) {
    return kind == ListKind::Lines ? LxOpenList(name, &handle) : LxOpenLinuxList(name, &handle);
}

}  // namespace

ListFile* openListFile(const char* name, ListKind kind) {
    HFILE handle = 0;
    if (openByKind(name, kind, handle) != NO_ERROR) return nullptr;
    OpenFile file(handle);
    MemoryBlock memory(sizeof(ListFile));
    if (!memory) return nullptr;
    return new (memory.release()) ListFile(std::move(file), kind);
}

ListKind kindOf(const ListFile& list) { return list.kind; }

bool holdsNulAhead(ListFile& list) {
    ULONGLONG start = 0;
    if (DosSetFilePtr(list.file.handle(), 0, FILE_CURRENT, &start) != NO_ERROR) return false;
    bool found = false;
    for (;;) {
        ULONG got = 0;
        if (DosRead(list.file.handle(), list.block, kReadBlock, &got) != NO_ERROR || got == 0) break;
        if (std::memchr(list.block, '\0', got) != nullptr) {
            found = true;
            break;
        }
    }
    ULONGLONG back = 0;
    // A list that cannot be read again from where it stood is read no further: a read error.
    if (DosSetFilePtr(list.file.handle(), LONGLONG(start), FILE_BEGIN, &back) != NO_ERROR || back != start)
        list.failed = true;
    return found;
}

LineRead readListLine(ListFile& list, ListLine& line) {
    LineBuilder builder(line);
    bool any = false;
    bool carriageReturn = false;
    for (;;) {
        char c = 0;
        const Next next = nextByte(list, c);
        if (next == Next::Error) return LineRead::ReadError;
        if (next == Next::End) {
            if (carriageReturn) builder.add('\r');
            return any ? LineRead::Line : LineRead::End;
        }
        any = true;
        if (c == '\0') return LineRead::HoldsNul;
        if (c == '\n') return LineRead::Line;
        if (carriageReturn) builder.add('\r');
        carriageReturn = c == '\r';
        if (!carriageReturn) builder.add(c);
    }
}

LineRead readNulName(ListFile& list, ListLine& line) {
    NameBuilder builder(line);
    bool any = false;
    for (;;) {
        char c = 0;
        const Next next = nextByte(list, c);
        if (next == Next::Error) return LineRead::ReadError;
        if (next == Next::End) return any ? LineRead::Line : LineRead::End;
        any = true;
        if (c == '\0') return LineRead::Line;
        builder.add(c);
    }
}

void closeListFile(ListFile* list) {
    if (list == nullptr) return;
    list->~ListFile();
    DosFreeMem(list);
}

}  // namespace nuko
