// Test hooks of the platform layer: faults that a test cannot cause for real. Only tests call
// these; the programs never do, and with no hook armed the layer behaves normally.
#pragma once

#include "platform/os2.h"

// The nth DosAllocMem call from now for exactly `bytes` bytes (1 = the next one of that size)
// fails with ERROR_NOT_ENOUGH_MEMORY, once; calls for other sizes do not count, so a test names
// the block it means and the order of the others does not matter. bytes 0 disarms the hook.
void LxTestFailAllocation(ULONG bytes, ULONG nth = 1);

// The same for a whole program, armed through its environment so that a test can run the real
// binaries once per allocation they make:
//   LX_TEST_FAIL_ALLOCATION=n    the nth DosAllocMem call of the process (1 = the first) fails
//                                with ERROR_NOT_ENOUGH_MEMORY, once;
//   LX_TEST_ALLOCATION_COUNT=f   the file f holds the number of DosAllocMem calls the process
//                                has made so far (no file: none was made).
// Without them the layer behaves normally.

// And one for the programs' status line on a terminal:
//   LX_TEST_NO_STATUS_LINE=1     LxBeginStatusLine answers as for a pipe, so that nothing is
//                                ever drawn: a test that compares what a terminal received
//                                would otherwise see the line whenever its run passed a second.

// The next `times` DosMove calls return `code` without touching the file system, then DosMove
// works normally again. times 0 disarms the hook.
void LxTestForceMoveResult(APIRET code, ULONG times);

// How many DosMove calls were made since the process started (hooked ones included).
ULONG LxTestMoveCalls();

// Runs `hook` after every entry that a search lists, and after every status query
// (DosQueryPathInfo FIL_STANDARD) has answered, before the program gets the answer: with the
// Linux path of the entry's directory and its name, so that a test can swap the entry for a
// link at exactly the moment between the check and the use. nullptr disarms it.
using LxListingHook = void (*)(const char* directory, const char* name, void* context);
void LxTestAfterListing(LxListingHook hook, void* context);

// Runs `hook` at the moments after the listing where a name could be exchanged for another
// entry, with the Linux path of the entry's directory and the name in question:
//   LX_STEP_CHECKED  the entry under that name was just checked against what was listed (or
//                    moved there), right before it is changed, renamed or unlinked by name;
//   LX_STEP_RENAMED  a rename by name (DosMove, the move into the trash) has just given the
//                    entry that name, before what the name holds is checked;
//   LX_STEP_FREE     a status query has just found the name free (a temporary name is made);
//   LX_STEP_OPENED   DosOpen has just opened an existing file by that name and checked it to be
//                    the entry listed, before anything reads or writes it.
// nullptr disarms it.
enum LxStep { LX_STEP_CHECKED = 1, LX_STEP_RENAMED = 2, LX_STEP_FREE = 3, LX_STEP_OPENED = 4 };
using LxStepHook = void (*)(LxStep step, const char* directory, const char* name, void* context);
void LxTestAtStep(LxStepHook hook, void* context);

// Makes the nth call from now (1 = the next) of one step of the layer fail with `error` (an
// errno), once, without touching the file system: the cut of a file to its new size, the
// setting of time stamps, the unlink of a file, the opening of a trash directory. nth 0
// disarms it.
enum LxFault { LX_FAULT_TRUNCATE = 1, LX_FAULT_STAMPS = 2, LX_FAULT_UNLINK = 3, LX_FAULT_TRASH = 4 };
void LxTestFailStep(LxFault step, int error, ULONG nth = 1);

// Every LxReadData from now on, which the content search calls for each block it reads,
// waits this many milliseconds, so that a test can keep a search of a small file going while
// it talks to the program. 0 disarms the hook.
void LxTestSlowSearches(ULONG milliseconds);

// Every DosWrite from now on waits this many milliseconds before it writes, so that a test can
// watch a long overwrite on a small file. 0 disarms the hook.
void LxTestSlowWrites(ULONG milliseconds);
