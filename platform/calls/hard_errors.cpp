// DosError: Linux shows no hard-error pop-ups, so there is nothing to switch.
#include "platform/os2.h"

APIRET DosError(ULONG /*error*/) { return NO_ERROR; }
