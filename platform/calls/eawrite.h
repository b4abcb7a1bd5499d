// Inside platform/ only: writing the FEA2LIST of an EAOP2 to an open file, for DosSetFileInfo and
// for the EAs given to DosOpen.
#pragma once

#include "platform/os2.h"

namespace lx {

// Every FEA2 of the list becomes the extended attribute user.NAME of the file; a value length
// of 0 removes it. The whole list is checked before anything is written. On failure oError
// holds the offset of the entry that failed.
APIRET writeEaList(int fd, EAOP2& eaop);

}  // namespace lx
