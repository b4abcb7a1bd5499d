// OS/2 wildcard matching, one row per case.
#include <gtest/gtest.h>

#include "platform/wildcard.h"

namespace {

struct Case {
    const char* pattern;
    const char* name;
    bool matches;
};

const Case kCases[] = {
    {"*", "README", true},
    {"*", ".profile", true},
    {"*.*", "README", true},
    {"*.*", "a.txt", true},
    {"*.", "README", true},
    {"*.", "a.txt", false},
    {"foo.", "foo", true},
    {"foo.", "FOO", true},
    {"foo", "foo.", false},
    {"foo", "foo", true},
    {"*.TXT", "notes.txt", true},
    {"*.txt", "notes.txt.bak", false},
    {"*.bak", "notes.txt.bak", true},
    {"a?c", "abc", true},
    {"a?c", "a.c", false},
    {"a?c", "ac", false},
    {"??", "ab", true},
    {"??", "abc", false},
    {"*a*b*", "xxaxxbxx", true},
    {"*a*b", "xxaxxbxxc", false},
    {"a*", "", false},
    {"*", "", true},
    {"***x", "abcx", true},
    {"report.doc", "REPORT.DOC", true},
    {"r\xC3\xA9*", "R\xC3\xA9sum", true},   // non-ASCII bytes are compared as they are
    {"r\xC3\xA9*", "R\xC3\x89sum", false},
};

TEST(Wildcard, Table) {
    for (const Case& c : kCases) {
        EXPECT_EQ(lx::matchesWildcard(c.pattern, c.name), c.matches) << c.pattern << " against " << c.name;
    }
}

}  // namespace
