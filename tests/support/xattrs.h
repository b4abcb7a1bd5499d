// Extended attributes as other tools see them (setfattr, getfattr, os.getxattr): an EA NAME is
// the Linux attribute user.NAME.
#pragma once

#include <string>
#include <vector>

namespace support {

// Sets user.NAME; a failure fails the calling test.
void setEa(const std::string& path, const std::string& name, const std::string& value = "v");

// The user attributes of a path, without their "user." prefix, sorted.
std::vector<std::string> userEas(const std::string& path);

// The value of user.NAME, or "<none>".
std::string eaValue(const std::string& path, const std::string& name);

}  // namespace support
