// What a dry run would have removed. Nothing is removed, so the entries it would delete are
// remembered by their full path: the real run would not find them again, neither for a later
// name that matches them too nor when it asks whether their directory has become empty.
#include "nuko/walk/steps.h"

#include <string>
#include <unordered_set>

namespace nuko::walk {

namespace {

std::unordered_set<std::string> gone;

// The place as the layer takes it, "." and ".." resolved, so that two names that reach the same
// entry (tree\a.txt and .\tree\a.txt) remember it once, and a listed name that holds a
// backslash (a\b.txt) is never taken for the file b.txt in a directory a.
std::string fullPathOf(const char* path) {
    char full[2 * kPathBuffer + 1];
    if (LxQueryPlace(path, full, sizeof full) != NO_ERROR) return path;
    return full;
}

}  // namespace

void rememberGone(const char* path) { gone.insert(fullPathOf(path)); }

bool isGone(const char* path) { return !gone.empty() && gone.count(fullPathOf(path)) != 0; }

}  // namespace nuko::walk

namespace nuko {
bool wouldBeGone(const char* path) { return walk::isGone(path); }
}  // namespace nuko
