// DosEditName at meta level 1: the OS/2 2.0 editing of a name by a wildcard pattern, as COPY and
// RENAME use it to make a target name ("*.BAK" makes NOTES.BAK of NOTES.TXT). A pure function:
// nothing outside its arguments is read or written. The rules are listed in platform/README.md.
#include "platform/os2.h"

#include <cstring>
#include <string>
#include <string_view>

namespace {

constexpr ULONG kMetaLevelOs2v20 = 1;
constexpr std::size_t kMaxResult = CCHMAXPATH - 1;

char foldAscii(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }

// The result grows one character at a time. A period that the pattern adds where the name has
// none is held apart: OS/2 names never end in a period, so it is dropped when nothing follows it,
// while a period copied from the name always stays.
class EditedName {
public:
    void copy(char c) {
        text_ += c;
        trailingAdded_ = 0;
    }
    void addPeriod() {
        text_ += '.';
        ++trailingAdded_;
    }
    std::string finish() {
        text_.resize(text_.size() - trailingAdded_);
        return std::move(text_);
    }
private:
    std::string text_;
    std::size_t trailingAdded_ = 0;
};

class Editor {
public:
    Editor(std::string_view name, std::string_view pattern) : name_(name), pattern_(pattern) {}

    std::string run() {
        for (std::size_t p = 0; p < pattern_.size(); ++p) {
            char c = pattern_[p];
            if (c == '*') {
                star(p + 1 < pattern_.size() ? pattern_[p + 1] : '\0');
            } else if (c == '?') {
                question();
            } else if (c == '.') {
                period();
            } else {
                literal(c);
            }
        }
        return out_.finish();
    }

private:
    bool atEnd() const { return pos_ >= name_.size(); }
    char here() const { return name_[pos_]; }

    void copyTo(std::size_t end) {
        while (pos_ < end) out_.copy(name_[pos_++]);
    }

    // "*" runs up to the last place where the pattern's next character occurs, so that "*.TXT"
    // reaches the extension of A.B.TXT; followed by nothing or by another wildcard it takes all.
    void star(char next) {
        if (next == '\0' || next == '*' || next == '?') {
            copyTo(name_.size());
            return;
        }
        std::size_t found = name_.size();
        for (std::size_t i = name_.size(); i > pos_; --i) {
            if (foldAscii(name_[i - 1]) == foldAscii(next)) {
                found = i - 1;
                break;
            }
        }
        copyTo(found);
    }

    // "?" never crosses the period of an extension, nor the end: there it copies nothing.
    void question() {
        if (!atEnd() && here() != '.') out_.copy(name_[pos_++]);
    }

    // A period of the pattern lines up with the next period of the name: "NEW.*" makes NEW.C
    // of OLD.C. The characters of the name it passes over are not copied.
    void period() {
        while (!atEnd() && here() != '.') ++pos_;
        if (atEnd()) {
            out_.addPeriod();
            return;
        }
        ++pos_;
        out_.copy('.');
    }

    // Any other character replaces one of the name, but never the name's period: the rest of the
    // pattern's base name is added before it.
    void literal(char c) {
        if (!atEnd() && here() != '.') ++pos_;
        out_.copy(c);
    }

    std::string_view name_;
    std::string_view pattern_;
    std::size_t pos_ = 0;
    EditedName out_;
};

}  // namespace

APIRET DosEditName(ULONG metalevel, PCSZ pszSource, PCSZ pszEdit, PBYTE pszTarget, ULONG cbTarget) {
    if (metalevel != kMetaLevelOs2v20 || pszSource == nullptr || pszEdit == nullptr ||
        pszTarget == nullptr)
        return ERROR_INVALID_PARAMETER;
    std::string edited = Editor(pszSource, pszEdit).run();
    if (edited.size() > kMaxResult) return ERROR_FILENAME_EXCED_RANGE;
    if (edited.size() + 1 > cbTarget) return ERROR_BUFFER_OVERFLOW;
    std::memcpy(pszTarget, edited.c_str(), edited.size() + 1);
    return NO_ERROR;
}
