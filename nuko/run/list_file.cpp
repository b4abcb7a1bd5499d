// Reading an @ input list in blocks and handing it out line by line.
#include "nuko/run/list_file.h"

namespace nuko {

namespace {
constexpr ULONG kReadBlock = 16384;
}  // namespace

struct ListFile {
    HFILE handle;
    ULONG filled;    // bytes in block
    ULONG position;  // next byte of block to hand out
    bool atEnd;
    bool failed;
    char block[kReadBlock];
};

namespace {

enum class Next : short { Byte, End, Error };

Next nextByte(ListFile& list, char& c) {
    if (list.position == list.filled) {
        if (list.atEnd) return Next::End;
        if (list.failed) return Next::Error;
        ULONG got = 0;
        if (DosRead(list.handle, list.block, kReadBlock, &got) != NO_ERROR) {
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

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// Collects one line's bytes: leading blanks dropped, at most kListLineKeep kept, nothing after
// a zero byte.
class LineBuilder {
public:
    explicit LineBuilder(ListLine& line) : line_(line) {
        line_.length = 0;
        line_.cut = false;
        line_.text[0] = '\0';
    }
    ~LineBuilder() { line_.text[line_.length] = '\0'; }

    void add(char c) {
        if (stopped_) return;
        if (c == '\0') {
            stopped_ = true;
            return;
        }
        if (leading_ && isBlank(c)) return;
        leading_ = false;
        if (line_.length < kListLineKeep)
            line_.text[line_.length++] = c;
        else if (!isBlank(c))
            line_.cut = true;
    }

private:
    ListLine& line_;
    bool leading_ = true;
    bool stopped_ = false;
};

}  // namespace

ListFile* openListFile(const char* name) {
    HFILE handle = 0;
    if (LxOpenList(name, &handle) != NO_ERROR) return nullptr;
    PVOID memory = nullptr;
    if (DosAllocMem(&memory, sizeof(ListFile), PAG_COMMIT | PAG_READ | PAG_WRITE) != NO_ERROR) {
        DosClose(handle);
        return nullptr;
    }
    auto* list = static_cast<ListFile*>(memory);
    list->handle = handle;
    list->filled = 0;
    list->position = 0;
    list->atEnd = false;
    list->failed = false;
    return list;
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
        if (c == '\n') return LineRead::Line;
        if (carriageReturn) builder.add('\r');
        carriageReturn = c == '\r';
        if (!carriageReturn) builder.add(c);
    }
}

void closeListFile(ListFile* list) {
    if (list == nullptr) return;
    DosClose(list->handle);
    DosFreeMem(list);
}

}  // namespace nuko
