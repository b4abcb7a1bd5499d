// collapseDotDirs: one row per path, with the collapsed path or the failure.
#include <gtest/gtest.h>

#include "nuko/walk/walk.h"

#include <cstring>
#include <string>

namespace {

struct CollapseCase {
    const char* path;
    const char* collapsed;  // nullptr: the collapse fails
};

const CollapseCase kCases[] = {
    {"C:\\WORK\\", "C:\\WORK\\"},
    {"C:\\", "C:\\"},
    {"C:\\WORK\\..\\", "C:\\"},
    {"C:\\A\\B\\..\\C", "C:\\A\\C"},
    {"C:\\A\\B\\..\\..\\", "C:\\"},
    {"C:\\WORK\\.\\", "C:\\WORK\\"},
    {"C:\\A\\.\\.\\B\\", "C:\\A\\B\\"},
    {"C:\\WORK\\SUB\\..\\", "C:\\WORK\\"},
    {"C:\\WORK\\SUB\\..\\.\\", "C:\\WORK\\"},
    {"C:\\A\\B\\C\\..\\..\\D\\..\\", "C:\\A\\"},
    {"C:\\..\\", nullptr},
    {"C:\\A\\..\\..\\", nullptr},
    {"\\..\\x", nullptr},
    {"x\\..\\", nullptr},
    {"\\A\\..\\", "\\"},
    // Names that merely contain dots are no steps.
    {"C:\\...\\a..b\\.x\\", "C:\\...\\a..b\\.x\\"},
    {"C:\\A\\..", "C:\\A\\.."},
};

TEST(CollapseDotDirs, EachPathCollapsesOrFails) {
    for (const CollapseCase& c : kCases) {
        SCOPED_TRACE(c.path);
        char buffer[261];
        std::strcpy(buffer, c.path);
        const bool ok = nuko::collapseDotDirs(buffer);
        EXPECT_EQ(ok, c.collapsed != nullptr);
        if (ok && c.collapsed != nullptr) {
            EXPECT_STREQ(buffer, c.collapsed);
        }
    }
}

}  // namespace
