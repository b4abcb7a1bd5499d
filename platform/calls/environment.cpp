// LxPutEnv: the C runtime's putenv of OS/2, on a copy of the text, so the caller may reuse its
// buffer at once.
#include "platform/os2.h"

#include <cerrno>
#include <cstdlib>
#include <string>
#include <string_view>

APIRET LxPutEnv(PCSZ pszAssignment) {
    if (pszAssignment == nullptr) return ERROR_INVALID_PARAMETER;
    const std::string_view text(pszAssignment);
    const std::size_t equals = text.find('=');
    if (equals == 0 || equals == std::string_view::npos) return ERROR_INVALID_PARAMETER;
    const std::string name(text.substr(0, equals));
    const std::string value(text.substr(equals + 1));
    if (setenv(name.c_str(), value.c_str(), 1) != 0) {
        return errno == ENOMEM ? ERROR_NOT_ENOUGH_MEMORY : ERROR_INVALID_PARAMETER;
    }
    return NO_ERROR;
}
