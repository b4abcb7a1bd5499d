// Test hooks of the platform layer: faults that a test cannot cause for real. Only tests call
// these; the programs never do, and with no hook armed the layer behaves normally.
#pragma once

#include "platform/os2.h"

// The nth DosAllocMem call from now (1 = the next one) fails with ERROR_NOT_ENOUGH_MEMORY.
// 0 disarms the hook.
void LxTestFailAllocation(ULONG nth);

// The next `times` DosMove calls return `code` without touching the file system, then DosMove
// works normally again. times 0 disarms the hook.
void LxTestForceMoveResult(APIRET code, ULONG times);

// How many DosMove calls were made since the process started (hooked ones included).
ULONG LxTestMoveCalls();

// Every DosWrite from now on waits this many milliseconds before it writes, so that a test can
// watch a long overwrite on a small file. 0 disarms the hook.
void LxTestSlowWrites(ULONG milliseconds);
