/*
 * Sets, lists and reads extended attributes through the Linux calls, adding the "user." prefix on
 * the way in and stripping it from listed names.
 */
#include "support/xattrs.h"

#include <gtest/gtest.h>
#include <sys/xattr.h>

#include <algorithm>

namespace support {

void setEa(const std::string& path, const std::string& name, const std::string& value) {
    ASSERT_EQ(setxattr(path.c_str(), ("user." + name).c_str(), value.data(), value.size(), 0), 0) << name;
}

std::vector<std::string> userEas(const std::string& path) {
    std::vector<char> list(65536);
    const ssize_t size = listxattr(path.c_str(), list.data(), list.size());
    std::vector<std::string> names;
    // The list holds names each ended by a zero byte: for user.A and user.BC the size is 15 and
    // `at` goes 0, 7, 15. A failed call gives -1, so no names.
    for (ssize_t at = 0; at < size;) {
        const std::string name(list.data() + at);
        at += ssize_t(name.size()) + 1;
        if (name.rfind("user.", 0) == 0) names.push_back(name.substr(5));
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string eaValue(const std::string& path, const std::string& name) {
    std::string value(256, '\0');
    const ssize_t size = getxattr(path.c_str(), ("user." + name).c_str(), value.data(), value.size());
    return size < 0 ? "<none>" : value.substr(0, std::size_t(size));
}

}  // namespace support
