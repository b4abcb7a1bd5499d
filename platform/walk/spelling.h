// Which entry a name typed without wildcards stands for. Linux can hold several names that
// differ only in letter case, which OS/2 cannot: the entry spelled exactly as typed is the only
// one meant; only when there is none does the name stand for an entry in another letter case,
// and only when there is exactly one such entry. With several the name is ambiguous and stands
// for none of them, so that nothing the user did not name is ever touched.
#pragma once

#include <string>
#include <string_view>

namespace lx {

// Unreadable: the directory could not be read (errno says why), which is not "none".
enum class Spelling { None, One, Ambiguous, Unreadable };

// Tells whether an entry's name is the typed name in some letter case (how case is compared
// is the caller's: names of a path, or a search pattern).
using SpellingMatch = bool (*)(std::string_view typed, std::string_view entry);

// LxSetExactSpelling's rule: true while no other spelling may be taken anywhere.
bool exactSpellingOnly();

// Collects the entries a scan of a directory meets that match the typed name.
class SpellingChoice {
public:
    explicit SpellingChoice(std::string_view typed) : typed_(typed) {}
    void consider(std::string_view entry);
    Spelling result() const;
    const std::string& chosen() const { return chosen_; }  // with Spelling::One

private:
    std::string_view typed_;
    std::string chosen_;
    int others_ = 0;      // entries in another letter case
    bool exact_ = false;  // the entry spelled as typed
};

// The choice within an open directory: the exact spelling costs one fstatat, another spelling
// a read of the directory (through a descriptor of its own, so the caller's stream is not
// moved). A name containing a backslash is never chosen: no OS/2 path can name it.
Spelling chooseInDirectory(int directoryFd, std::string_view typed, SpellingMatch matches, std::string& chosen);

}  // namespace lx
