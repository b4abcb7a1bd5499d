// DosEditName at meta level 1: the OS/2 2.0 editing of a name by a wildcard pattern, as COPY and
// RENAME use it to make a target name ("*.BAK" makes NOTES.BAK of NOTES.TXT). A pure function:
// nothing outside its arguments is read or written. The rules are listed in platform/README.md.
#include "platform/os2.h"

#include "platform/names/characters.h"

#include <cstring>
#include <string>
#include <string_view>

namespace {

constexpr ULONG kMetaLevelOs2v20 = 1;
constexpr std::size_t kMaxResult = CCHMAXPATH - 1;

// The character that a "*" runs up to is found with the case of A to Z ignored; any other
// character must be the same code point (or the same stray byte).
bool sameForStar(char32_t a, char32_t b) {
    auto fold = [](char32_t c) { return c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c; };
    return fold(a) == fold(b);
}

// The result grows one character at a time. A period that the pattern adds where the name has
// none is held apart: OS/2 names never end in a period, so it is dropped when nothing follows it,
// while a period copied from the name always stays.
class EditedName {
public:
    void copy(std::string_view characters) {
        if (characters.empty()) return;
        text_ += characters;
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

// Pattern and name are walked a whole character at a time (a UTF-8 code point, or a byte that
// is not part of valid UTF-8), so that no edit ever copies half of one.
class Editor {
public:
    Editor(std::string_view name, std::string_view pattern) : name_(name), pattern_(pattern) {}

    std::string run() {
        for (std::size_t p = 0; p < pattern_.size();) {
            const lx::Character c = lx::characterAt(pattern_, p);
            p += c.size;
            if (c.value == '*') {
                star(p < pattern_.size() ? lx::characterAt(pattern_, p).value : U'\0');
            } else if (c.value == '?') {
                question();
            } else if (c.value == '.') {
                period();
            } else {
                literal(pattern_.substr(p - c.size, c.size));
            }
        }
        return out_.finish();
    }

private:
    bool atEnd() const { return pos_ >= name_.size(); }
    char here() const { return name_[pos_]; }
    std::size_t hereSize() const { return lx::characterAt(name_, pos_).size; }

    void copyTo(std::size_t end) {
        out_.copy(name_.substr(pos_, end - pos_));
        pos_ = end;
    }

    // "*" runs up to the last place where the pattern's next character occurs, so that "*.TXT"
    // reaches the extension of A.B.TXT; followed by nothing or by another wildcard it takes all.
    void star(char32_t next) {
        if (next == U'\0' || next == '*' || next == '?') {
            copyTo(name_.size());
            return;
        }
        std::size_t found = name_.size();
        for (std::size_t i = pos_; i < name_.size();) {
            const lx::Character c = lx::characterAt(name_, i);
            if (sameForStar(c.value, next)) found = i;
            i += c.size;
        }
        copyTo(found);
    }

    // "?" never crosses the period of an extension, nor the end: there it copies nothing.
    void question() {
        if (!atEnd() && here() != '.') copyTo(pos_ + hereSize());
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
        out_.copy(".");
    }

    // Any other character replaces one of the name, but never the name's period: the rest of the
    // pattern's base name is added before it.
    void literal(std::string_view character) {
        if (!atEnd() && here() != '.') pos_ += hereSize();
        out_.copy(character);
    }

    std::string_view name_;
    std::string_view pattern_;
    std::size_t pos_ = 0;
    EditedName out_;
};

}  // namespace

APIRET DosEditName(ULONG metalevel, PCSZ pszSource, PCSZ pszEdit, PBYTE pszTarget, ULONG cbTarget) {
    if (metalevel != kMetaLevelOs2v20 || pszSource == nullptr || pszEdit == nullptr || pszTarget == nullptr)
        return ERROR_INVALID_PARAMETER;
    std::string edited = Editor(pszSource, pszEdit).run();
    if (edited.size() > kMaxResult) return ERROR_FILENAME_EXCED_RANGE;
    if (edited.size() + 1 > cbTarget) return ERROR_BUFFER_OVERFLOW;
    std::memcpy(pszTarget, edited.c_str(), edited.size() + 1);
    return NO_ERROR;
}
