// The OS/2 control-program and keyboard calls that NUKO and VELDRIX make, provided on Linux.
//
// Programs above this folder speak OS/2 only: paths such as C:\WORK\A.TXT, the records and flag
// values below, and OS/2 result codes. They never include a POSIX header. How each call maps
// onto Linux is written down in platform/README.md.
#pragma once

#include <cstddef>
#include <cstdint>

// ---------------------------------------------------------------------------------------------
// Basic types
// ---------------------------------------------------------------------------------------------
using BYTE = std::uint8_t;
using UCHAR = unsigned char;
using CHAR = char;
using SHORT = std::int16_t;
using USHORT = std::uint16_t;
using LONG = std::int32_t;
using ULONG = std::uint32_t;
using LONGLONG = std::int64_t;
using ULONGLONG = std::uint64_t;
using APIRET = ULONG;
using PVOID = void*;
using PBYTE = BYTE*;
using PSZ = char*;
using PCSZ = const char*;
using HFILE = ULONG;
using HDIR = ULONG;
using HKBD = USHORT;

// ---------------------------------------------------------------------------------------------
// Result codes
// ---------------------------------------------------------------------------------------------
inline constexpr APIRET NO_ERROR = 0;
inline constexpr APIRET ERROR_INVALID_FUNCTION = 1;
inline constexpr APIRET ERROR_FILE_NOT_FOUND = 2;
inline constexpr APIRET ERROR_PATH_NOT_FOUND = 3;
inline constexpr APIRET ERROR_TOO_MANY_OPEN_FILES = 4;
inline constexpr APIRET ERROR_ACCESS_DENIED = 5;
inline constexpr APIRET ERROR_INVALID_HANDLE = 6;
inline constexpr APIRET ERROR_NOT_ENOUGH_MEMORY = 8;
inline constexpr APIRET ERROR_INVALID_DRIVE = 15;
inline constexpr APIRET ERROR_CURRENT_DIRECTORY = 16;
inline constexpr APIRET ERROR_NOT_SAME_DEVICE = 17;
inline constexpr APIRET ERROR_NO_MORE_FILES = 18;
inline constexpr APIRET ERROR_WRITE_PROTECT = 19;
inline constexpr APIRET ERROR_NOT_READY = 21;
inline constexpr APIRET ERROR_WRITE_FAULT = 29;
inline constexpr APIRET ERROR_GEN_FAILURE = 31;
inline constexpr APIRET ERROR_SHARING_VIOLATION = 32;
inline constexpr APIRET ERROR_HANDLE_EOF = 38;  // every waiting read once the input has ended
inline constexpr APIRET ERROR_NOT_SUPPORTED = 50;
inline constexpr APIRET ERROR_INVALID_PARAMETER = 87;
inline constexpr APIRET ERROR_BROKEN_PIPE = 109;
inline constexpr APIRET ERROR_OPEN_FAILED = 110;  // the file exists and the action says fail
inline constexpr APIRET ERROR_BUFFER_OVERFLOW = 111;
inline constexpr APIRET ERROR_DISK_FULL = 112;
inline constexpr APIRET ERROR_INVALID_LEVEL = 124;
inline constexpr APIRET ERROR_NEGATIVE_SEEK = 131;
inline constexpr APIRET ERROR_DIR_NOT_EMPTY = 145;
inline constexpr APIRET ERROR_FILENAME_EXCED_RANGE = 206;
inline constexpr APIRET ERROR_PIPE_NOT_CONNECTED = 233;
inline constexpr APIRET ERROR_INVALID_EA_NAME = 254;
inline constexpr APIRET ERROR_EA_LIST_INCONSISTENT = 255;
inline constexpr APIRET ERROR_EAS_NOT_SUPPORTED = 282;
// The layer's own: a name typed without wildcards matches no entry spelled exactly so and
// several entries that differ from it only in letter case (Linux can hold them all), so it
// names none of them. No OS/2 call returns this value.
inline constexpr APIRET ERROR_AMBIGUOUS_NAME = 0xF001;
// The layer's own: the name no longer holds the file that was listed (or moved) there. A move
// that found something else under the new name has put it back; nothing was changed.
inline constexpr APIRET ERROR_ENTRY_CHANGED = 0xF002;
// The layer's own: DosDelete under DELDIR could not move the file into the trash that its file
// system has (not for want of a usable trash); the file is still where it was.
inline constexpr APIRET ERROR_NOT_TRASHED = 0xF003;

// ---------------------------------------------------------------------------------------------
// Dates and times: packed words, local time, two-second resolution.
// FDATE: bits 0-4 day, 5-8 month, 9-15 years since 1980.
// FTIME: bits 0-4 seconds / 2, 5-10 minutes, 11-15 hours.
// ---------------------------------------------------------------------------------------------
struct FDATE {
    USHORT day : 5;
    USHORT month : 4;
    USHORT year : 7;
};
struct FTIME {
    USHORT twosecs : 5;
    USHORT minutes : 6;
    USHORT hours : 5;
};
static_assert(sizeof(FDATE) == 2 && sizeof(FTIME) == 2);

// The packed words as plain 16-bit numbers, and back.
inline USHORT dateWord(FDATE d) { return USHORT(d.day | (d.month << 5) | (d.year << 9)); }
inline USHORT timeWord(FTIME t) { return USHORT(t.twosecs | (t.minutes << 5) | (t.hours << 11)); }
inline FDATE makeDate(USHORT word) { return FDATE{USHORT(word & 31), USHORT((word >> 5) & 15), USHORT(word >> 9)}; }
inline FTIME makeTime(USHORT word) { return FTIME{USHORT(word & 31), USHORT((word >> 5) & 63), USHORT(word >> 11)}; }

struct DATETIME {
    UCHAR hours;
    UCHAR minutes;
    UCHAR seconds;
    UCHAR hundredths;
    UCHAR day;
    UCHAR month;
    USHORT year;
    SHORT timezone;
    UCHAR weekday;
};

// ---------------------------------------------------------------------------------------------
// File attributes and search masks
// ---------------------------------------------------------------------------------------------
inline constexpr ULONG FILE_NORMAL = 0x0000;
inline constexpr ULONG FILE_READONLY = 0x0001;
inline constexpr ULONG FILE_HIDDEN = 0x0002;
inline constexpr ULONG FILE_SYSTEM = 0x0004;
inline constexpr ULONG FILE_DIRECTORY = 0x0010;
inline constexpr ULONG FILE_ARCHIVED = 0x0020;
inline constexpr ULONG MUST_HAVE_READONLY = 0x0100;
inline constexpr ULONG MUST_HAVE_HIDDEN = 0x0200;
inline constexpr ULONG MUST_HAVE_SYSTEM = 0x0400;
inline constexpr ULONG MUST_HAVE_DIRECTORY = 0x1000;
inline constexpr ULONG MUST_HAVE_ARCHIVED = 0x2000;

// Information levels
inline constexpr ULONG FIL_STANDARD = 1;
inline constexpr ULONG FIL_QUERYEASIZE = 2;
inline constexpr ULONG FIL_QUERYEASFROMLIST = 3;
inline constexpr ULONG FIL_QUERYFULLNAME = 5;  // DosQueryPathInfo: the absolute form of a path

// DosSetPathInfo options
inline constexpr ULONG DSPI_WRTTHRU = 0x10;

// Sizes are 64-bit here, so a file of more than 4 GiB is seen whole.
struct FILESTATUS3 {
    FDATE fdateCreation;
    FTIME ftimeCreation;
    FDATE fdateLastAccess;
    FTIME ftimeLastAccess;
    FDATE fdateLastWrite;
    FTIME ftimeLastWrite;
    ULONGLONG cbFile;       // end of data
    ULONGLONG cbFileAlloc;  // allocated on disk
    ULONG attrFile;
};

inline constexpr std::size_t CCHMAXPATH = 260;
inline constexpr std::size_t CCHMAXPATHCOMP = 256;

struct FILEFINDBUF3 {
    ULONG oNextEntryOffset;
    FDATE fdateCreation;
    FTIME ftimeCreation;
    FDATE fdateLastAccess;
    FTIME ftimeLastAccess;
    FDATE fdateLastWrite;
    FTIME ftimeLastWrite;
    ULONGLONG cbFile;
    ULONGLONG cbFileAlloc;
    ULONG attrFile;
    UCHAR cchName;
    CHAR achName[CCHMAXPATHCOMP];  // terminated
};

inline constexpr HDIR HDIR_SYSTEM = 1;
inline constexpr HDIR HDIR_CREATE = 0xFFFFFFFFu;

// ---------------------------------------------------------------------------------------------
// DosOpen
// ---------------------------------------------------------------------------------------------
inline constexpr ULONG OPEN_ACTION_FAIL_IF_EXISTS = 0x0000;
inline constexpr ULONG OPEN_ACTION_OPEN_IF_EXISTS = 0x0001;
inline constexpr ULONG OPEN_ACTION_REPLACE_IF_EXISTS = 0x0002;
inline constexpr ULONG OPEN_ACTION_FAIL_IF_NEW = 0x0000;
inline constexpr ULONG OPEN_ACTION_CREATE_IF_NEW = 0x0010;

inline constexpr ULONG OPEN_ACCESS_READONLY = 0x0000;
inline constexpr ULONG OPEN_ACCESS_WRITEONLY = 0x0001;
inline constexpr ULONG OPEN_ACCESS_READWRITE = 0x0002;
inline constexpr ULONG OPEN_SHARE_DENYREADWRITE = 0x0010;
inline constexpr ULONG OPEN_SHARE_DENYWRITE = 0x0020;
inline constexpr ULONG OPEN_SHARE_DENYREAD = 0x0030;
inline constexpr ULONG OPEN_SHARE_DENYNONE = 0x0040;
inline constexpr ULONG OPEN_FLAGS_NOINHERIT = 0x0080;
inline constexpr ULONG OPEN_FLAGS_NO_LOCALITY = 0x0000;
inline constexpr ULONG OPEN_FLAGS_SEQUENTIAL = 0x0100;
inline constexpr ULONG OPEN_FLAGS_RANDOM = 0x0200;
inline constexpr ULONG OPEN_FLAGS_NO_CACHE = 0x1000;
inline constexpr ULONG OPEN_FLAGS_FAIL_ON_ERROR = 0x2000;
inline constexpr ULONG OPEN_FLAGS_WRITE_THROUGH = 0x4000;

// Actions reported by DosOpen
inline constexpr ULONG FILE_EXISTED = 1;
inline constexpr ULONG FILE_CREATED = 2;
inline constexpr ULONG FILE_TRUNCATED = 3;

// DosSetFilePtr methods
inline constexpr ULONG FILE_BEGIN = 0;
inline constexpr ULONG FILE_CURRENT = 1;
inline constexpr ULONG FILE_END = 2;

// ---------------------------------------------------------------------------------------------
// Extended attributes. On Linux an EA NAME is the extended attribute user.NAME.
// ---------------------------------------------------------------------------------------------
struct DENA2 {
    ULONG oNextEntryOffset;
    BYTE fEA;
    BYTE cbName;
    USHORT cbValue;
    CHAR szName[1];  // cbName characters and a terminating zero
};
struct FEA2 {
    ULONG oNextEntryOffset;
    BYTE fEA;
    BYTE cbName;
    USHORT cbValue;
    CHAR szName[1];  // cbName characters, a terminating zero, then cbValue value bytes
};
struct FEA2LIST {
    ULONG cbList;  // bytes of the whole list
    FEA2 list[1];
};
static_assert(offsetof(FEA2LIST, list) + offsetof(FEA2, szName) == 12);
struct GEA2LIST;
struct EAOP2 {
    GEA2LIST* fpGEA2List;
    FEA2LIST* fpFEA2List;
    ULONG oError;
};

inline constexpr ULONG ENUMEA_REFTYPE_FHANDLE = 0;
inline constexpr ULONG ENUMEA_REFTYPE_PATH = 1;
inline constexpr ULONG ENUMEA_LEVEL_NO_VALUE = 1;

// ---------------------------------------------------------------------------------------------
// File-system attach query
// ---------------------------------------------------------------------------------------------
inline constexpr ULONG FSAIL_QUERYNAME = 1;
inline constexpr USHORT FSAT_CHARDEV = 1;
inline constexpr USHORT FSAT_PSEUDODEV = 2;
inline constexpr USHORT FSAT_LOCALDRV = 3;
inline constexpr USHORT FSAT_REMOTEDRV = 4;

// iType, then three lengths, then szName (the device, e.g. "C:") and its zero, szFSDName (the
// file-system driver, e.g. "EXT4") and its zero, then cbFSAData bytes of attach data.
struct FSQBUFFER2 {
    USHORT iType;
    USHORT cbName;
    USHORT cbFSDName;
    USHORT cbFSAData;
    UCHAR szName[1];
};

// ---------------------------------------------------------------------------------------------
// Memory and hard errors
// ---------------------------------------------------------------------------------------------
inline constexpr ULONG PAG_READ = 0x0001;
inline constexpr ULONG PAG_WRITE = 0x0002;
inline constexpr ULONG PAG_EXECUTE = 0x0004;
inline constexpr ULONG PAG_COMMIT = 0x0010;

inline constexpr ULONG FERR_DISABLEHARDERR = 0x0000;
inline constexpr ULONG FERR_ENABLEHARDERR = 0x0001;

// ---------------------------------------------------------------------------------------------
// Keyboard
// ---------------------------------------------------------------------------------------------
struct KBDKEYINFO {
    UCHAR chChar;
    UCHAR chScan;
    UCHAR fbStatus;
    UCHAR bNlsShift;
    USHORT fsState;
    ULONG time;
};
struct KBDINFO {
    USHORT cb;  // 10
    USHORT fsMask;
    USHORT chTurnAround;
    USHORT fsInterim;
    USHORT fsState;
};
static_assert(sizeof(KBDINFO) == 10);

inline constexpr USHORT IO_WAIT = 0;
inline constexpr USHORT IO_NOWAIT = 1;
inline constexpr USHORT KEYBOARD_ECHO_ON = 0x0001;
inline constexpr USHORT KEYBOARD_ECHO_OFF = 0x0002;
inline constexpr USHORT KEYBOARD_BINARY_MODE = 0x0004;
inline constexpr USHORT KEYBOARD_ASCII_MODE = 0x0008;
inline constexpr UCHAR KBDTRF_EXTENDED_CODE = 0x02;
inline constexpr UCHAR KBDTRF_FINAL_CHAR_IN = 0x40;

// ---------------------------------------------------------------------------------------------
// The calls
// ---------------------------------------------------------------------------------------------

// Search. One entry per call (*pcFileNames is 1 on entry and on success). Wildcards only in the
// last component; every name is reported, one holding a backslash too (a path built from the
// searched directory as spelled and that name reaches it while the search is open); MUST_HAVE_DIRECTORY never
// reports a link or a directory on another file system. With LX_FIND_LITERAL in flAttribute the
// last component is a literal name: `*` and `?` are characters of it, and only the entry spelled
// exactly so is reported.
inline constexpr ULONG LX_FIND_LITERAL = 0x00010000;
APIRET DosFindFirst(PCSZ pszFileSpec, HDIR* phdir, ULONG flAttribute, PVOID pfindbuf, ULONG cbBuf, ULONG* pcFileNames,
                    ULONG ulInfoLevel);
APIRET DosFindNext(HDIR hDir, PVOID pfindbuf, ULONG cbBuf, ULONG* pcFileNames);
APIRET DosFindClose(HDIR hDir);

// Path information (lstat semantics on the last component). FIL_STANDARD fills FILESTATUS3;
// FIL_QUERYFULLNAME writes the absolute form of the path ("C:\DIR\NAME", dots resolved) into
// pInfoBuf. DosSetPathInfo changes only what differs from the file's present state.
APIRET DosQueryPathInfo(PCSZ pszPathName, ULONG ulInfoLevel, PVOID pInfoBuf, ULONG cbInfoBuf);
APIRET DosSetPathInfo(PCSZ pszPathName, ULONG ulInfoLevel, PVOID pInfoBuf, ULONG cbInfoBuf, ULONG flOptions);

// Files. DosOpen opens regular files only (anything else: ERROR_ACCESS_DENIED, unopened).
APIRET DosOpen(PCSZ pszFileName, HFILE* phf, ULONG* pulAction, ULONG cbFile, ULONG ulAttribute, ULONG fsOpenFlags,
               ULONG fsOpenMode, EAOP2* peaop2);
APIRET DosClose(HFILE hFile);
APIRET DosRead(HFILE hFile, PVOID pBuffer, ULONG cbRead, ULONG* pcbActual);
APIRET DosWrite(HFILE hFile, const void* pBuffer, ULONG cbWrite, ULONG* pcbActual);
// The large-file form: 64-bit distance and position.
APIRET DosSetFilePtr(HFILE hFile, LONGLONG ib, ULONG method, ULONGLONG* ibActual);
// Writes the file's buffered data to the storage before it returns (a data sync).
APIRET DosResetBuffer(HFILE hFile);
// A second handle of the same open file (*pHfile must be HFILE_NEW: a new handle), which keeps
// it open until both are closed; it is not for reading beside the first, whose position it
// shares while the layer keeps the end of the data apart for each.
inline constexpr HFILE HFILE_NEW = 0xFFFFFFFF;
APIRET DosDupHandle(HFILE hFile, HFILE* pHfile);
APIRET DosQueryFileInfo(HFILE hf, ULONG ulInfoLevel, PVOID pInfo, ULONG cbInfoBuf);
// FIL_QUERYEASIZE with an EAOP2: writes the FEA2LIST; a value length of 0 removes the EA.
APIRET DosSetFileInfo(HFILE hf, ULONG ulInfoLevel, PVOID pInfoBuf, ULONG cbInfoBuf);

// Extended attributes of a path (never through a link), without user.DOSATTRIB.
APIRET DosEnumAttribute(ULONG ulRefType, const void* pvFile, ULONG ulEntry, PVOID pvBuf, ULONG cbBuf, ULONG* pulCount,
                        ULONG ulInfoLevel);

// Deleting and moving. DosDelete and DosForceDelete never remove a directory.
APIRET DosDelete(PCSZ pszFile);
APIRET DosForceDelete(PCSZ pszFile);
APIRET DosDeleteDir(PCSZ pszDir);
APIRET DosMove(PCSZ pszOld, PCSZ pszNew);  // same drive; never replaces an existing name

// Wildcard name editing, meta level 1 (a pure function).
APIRET DosEditName(ULONG metalevel, PCSZ pszSource, PCSZ pszEdit, PBYTE pszTarget, ULONG cbTarget);

// Drives. Disk numbers: 1 = A, 0 = the current disk.
APIRET DosQueryCurrentDisk(ULONG* pdisknum, ULONG* plogical);
APIRET DosQueryCurrentDir(ULONG disknum, PBYTE pBuf, ULONG* pcbBuf);
APIRET DosQueryFSAttach(PCSZ pszDeviceName, ULONG ulOrdinal, ULONG ulFSAInfoLevel, FSQBUFFER2* pfsqb,
                        ULONG* pcbBuffLength);

// Clock, hard errors, memory.
APIRET DosGetDateTime(DATETIME* pdt);
APIRET DosError(ULONG error);
APIRET DosAllocMem(PVOID* ppb, ULONG cb, ULONG flag);
APIRET DosFreeMem(PVOID pb);

// Keyboard (handle 0). Standard input: raw on a terminal, its bytes in order otherwise.
APIRET KbdGetStatus(KBDINFO* pkbdinfo, HKBD hkbd);
APIRET KbdSetStatus(KBDINFO* pkbdinfo, HKBD hkbd);
APIRET KbdCharIn(KBDKEYINFO* pkbci, USHORT fWait, HKBD hkbd);

// ---------------------------------------------------------------------------------------------
// What Linux needs beyond the OS/2 calls
// ---------------------------------------------------------------------------------------------

// Puts "NAME=value" into the process environment (the C runtime's putenv on OS/2).
// NO_ERROR, or ERROR_NOT_ENOUGH_MEMORY when the environment refuses it.
APIRET LxPutEnv(PCSZ pszAssignment);

// How many names (hard links) share the data of a file: by path, without following a link,
// or by open handle. A file with more than one shares its contents and time stamps with names
// the user did not give.
APIRET LxQueryLinkCount(PCSZ pszPathName, ULONG* pcLinks);
APIRET LxQueryFileLinkCount(HFILE hf, ULONG* pcLinks);

// Whether a name holds a regular file, the one kind of entry DosOpen opens (a link, device,
// FIFO, socket or directory is none), without following a link. ERROR_ENTRY_CHANGED when the
// name no longer holds the entry that was listed or moved there.
APIRET LxQueryRegularFile(PCSZ pszPathName, bool* pfRegular);

// The next block of a content search: the file pointer is moved past a hole (a sparse file's
// unstored run of zeros) to the next byte of stored data at or after it, and up to cbRead bytes
// are read from there, never past the size the file had when it was opened (its own writes
// aside): a writer that keeps appending can neither keep a search going nor add to what it
// finds. *pfAfterHole is true when the pointer had to move, so that nothing read before
// counts as lying next to what was read now. ERROR_HANDLE_EOF, with nothing read, when no
// stored data lies between the pointer and that size. On a file system that keeps no holes,
// the pointer does not move.
APIRET LxReadData(HFILE hf, PVOID pBuffer, ULONG cbRead, ULONG* pcbActual, bool* pfAfterHole);

// Milliseconds of a monotonic clock (DosQuerySysInfo with QSV_MS_COUNT on OS/2; only that
// index is provided). It wraps after about 49 days, so callers compare differences.
inline constexpr ULONG QSV_MS_COUNT = 14;
APIRET DosQuerySysInfo(ULONG iStart, ULONG iLast, PVOID pBuf, ULONG cbBuf);

// The real-time clock in seconds since 1970, and the local date and time of such a second as a
// file's stamp of that moment reads (two-second field halved, rounded down). A point before
// 1980 or after 2107, where no stamp can stand, gives ERROR_INVALID_PARAMETER.
APIRET LxQueryClockSeconds(LONGLONG* pSeconds);
APIRET LxQueryLocalStamp(LONGLONG seconds, FDATE* pdate, FTIME* ptime);

// Whether standard output is a terminal: NO_ERROR, with its width in *pcColumns when that is
// given (80 when the terminal does not say); ERROR_INVALID_HANDLE for a pipe, a file or any
// other device, where the output must stay byte for byte what the program printed.
APIRET LxQueryOutputTerminal(ULONG* pcColumns);

// The status line of long work, on a terminal only. LxBeginStatusLine: NO_ERROR when standard
// output is a terminal; from then on every write to it (the C stream, from any thread) first
// takes the status line off the screen, and a write that ends a line draws it again below.
// ERROR_INVALID_HANDLE for a pipe, a file or any other device: nothing is ever drawn there.
APIRET LxBeginStatusLine(void);
// Draws `text` (`length` bytes, `columns` wide, no line feed or control byte in it, narrower
// than the terminal) in place of the status line shown, from the start of the line. While a
// line is half written (a question waits for its key) the text is only kept, and drawn when
// that line ends.
void LxShowStatusLine(const char* text, ULONG length, ULONG columns);
// Takes the status line off the screen and forgets it, until the next LxShowStatusLine.
void LxEraseStatusLine(void);

// Input lists that come from a pipe, as a shell hands them over: "-", "\dev\stdin" and
// "\dev\fd\0" are standard input, "\dev\fd\N" the inherited descriptor N (a process
// substitution), with either separator and whatever drive C: is mapped to.
bool LxIsStandardInputName(PCSZ pszName);
// Opens an input list for reading: one of the names above, or an OS/2 path naming a regular
// file or a FIFO. A FIFO that no writer opens within a moment is refused instead of blocking
// the run; a directory, a device, a socket or a link is refused without being opened. The
// handle is read with DosRead and closed with DosClose.
APIRET LxOpenList(PCSZ pszName, HFILE* phf);
// The same for a --files0-from list, named by a Linux path (relative to the working directory)
// instead of an OS/2 one; "-" is standard input. A link in it is followed, as the shell would.
APIRET LxOpenLinuxList(PCSZ pszLinuxPath, HFILE* phf);
// Takes the keys from the controlling terminal (/dev/tty) instead of standard input, which is
// an input list. Without a terminal there are no keys: polls find none and every waiting read
// fails, as at the end of input. Must come before the first keyboard call (else 87).
APIRET LxKeyboardFromTerminal();
// The next KbdCharIn without waiting reads the terminal, however few calls came since the last
// look (a read without waiting looks only every so many calls, as an abort check made for every
// entry of a walk wants): for a caller that polls seldom, such as a thread that waits for others.
void LxKeyboardLookNow();

// Whether the run was asked to stop: by SIGTERM or SIGHUP, by SIGINT while no keyboard is read
// from a terminal (nobody can press Ctrl+C as a key there), or by standard output's reader going
// away (LxWatchOutput). The first such signal asks for the abort, without a question: a waiting
// read of the keyboard then fails, as at the end of input; a second signal ends the process at
// once, the terminal given back. The handlers are set up by the first keyboard call; a signal
// ignored at start stays ignored.
bool LxStopRequested();

// Watches every write to standard output (the C stream) from now on; called once, before the
// program prints anything. SIGPIPE is ignored from then on, so that no write ends the process
// in the middle of a file: a write that fails because the reader went away asks for the stop
// (LxStopRequested), and nothing more is written; any other failure is kept, the piece that
// failed lost, and later writes are tried as ever.
APIRET LxWatchOutput();
// NO_ERROR while every write to standard output has succeeded; ERROR_BROKEN_PIPE when its reader
// went away; ERROR_WRITE_FAULT for any other failure. *ppszReason (when given) is the system's
// text of the failure ("No space left on device"), empty when there was none.
APIRET LxQueryOutputFailure(PCSZ* ppszReason);

// Ends the process as a shell must see it: the terminal given back, then the signal re-raised
// with its default action, so that the waiting shell sees the command interrupted (SIGINT,
// status 130) or its output's reader gone (SIGPIPE, 141). Returns only where that signal cannot
// end the process: LX_END_OUTPUT_GONE when SIGPIPE was ignored when the process started (whoever
// started it wants the failure said instead).
enum LxEnding : ULONG { LX_END_INTERRUPTED = 1, LX_END_OUTPUT_GONE = 2 };
void LxEndBySignal(ULONG ending);

// An absolute Linux path as the OS/2 path that leads to the same place: the drive whose root
// (as OS2_DRIVES gives it) holds it most specifically, a backslash, and the rest with
// backslashes ("/home/ann/x" with C=/home/ann is "C:\x"); a backslash in a component stays as
// it is, so the text is one to show, reached only through a held directory
// (LxHoldListedDirectory). ERROR_INVALID_DRIVE when no drive holds it, ERROR_BUFFER_OVERFLOW when
// it does not fit cbOs2Path bytes.
APIRET LxOs2PathOfLinuxPath(PCSZ pszLinuxPath, PSZ pszOs2Path, ULONG cbOs2Path);

// What deleting the entry (DosDelete, DosForceDelete, or DosDeleteDir for a directory) or
// changing its read-only bit would meet, told without doing it, for a dry run: NO_ERROR;
// ERROR_WRITE_PROTECT on a read-only file system; ERROR_ACCESS_DENIED for an immutable or
// append-only entry (or, for a deletion, directory), or one this user may not change; another
// code for a mount point's removal. What only the attempt can show (a medium failing) is not
// told.
APIRET LxForetellDeletion(PCSZ pszPathName);
APIRET LxForetellModeChange(PCSZ pszPathName);

// The directory of a --files0-from name (a Linux path, relative to the working directory, whose
// components may hold backslashes), held until it is released or another is held, under the
// OS/2 spelling pszSpelled (drive, colon, the directory and a closing backslash) that the
// program builds the name's path from: that spelling followed by one name reaches the name in
// this directory, whatever bytes it holds, and a literal search (LX_FIND_LITERAL) of that
// spelling and a name searches this directory for the name whole. ERROR_PATH_NOT_FOUND when
// there is no such directory, ERROR_INVALID_DRIVE when it lies on no drive the spelling names.
APIRET LxHoldListedDirectory(PCSZ pszLinuxDirectory, PCSZ pszSpelled);
void LxReleaseListedDirectory();

// Where the layer takes a path to lead, as one text that two different entries never share:
// the drive letter, a colon and each component below the root after a '/', "." and ".." taken
// out. A name a held directory listed is one component whatever it holds, so "a\b" listed in
// C:\W is "C:/W/a\b", never "C:/W/a/b". ERROR_BUFFER_OVERFLOW when it does not fit.
APIRET LxQueryPlace(PCSZ pszPathName, PSZ pszPlace, ULONG cbPlace);

// Literal names (those of a --files0-from list). While exact spelling is on, every component of
// every path means only the entry spelled exactly so: no name stands for an entry in another
// letter case, in any call. Off (the OS/2 rule) at the start.
APIRET LxSetExactSpelling(bool exact);

// A dry run: from this call on, until the process ends, every call that would change a file,
// a directory, an attribute or an extended attribute returns ERROR_WRITE_PROTECT and changes
// nothing (DosDelete, DosForceDelete, DosDeleteDir, DosMove, DosSetPathInfo, DosSetFileInfo,
// DosWrite, and DosOpen for anything but reading an existing file). There is no way back.
APIRET LxRefuseChanges();

// The entries of OS2_DRIVES that name no drive, so that the programs can say which ones they
// could not use: entry `index` (0 = the first) and its length (the text stays valid until
// OS2_DRIVES changes), and why. ERROR_NO_MORE_FILES past the last.
inline constexpr ULONG LX_DRIVE_ENTRY_FORM = 1;           // no letter A-Z, or no "=" after it
inline constexpr ULONG LX_DRIVE_ENTRY_RELATIVE = 2;       // no absolute directory after the "="
inline constexpr ULONG LX_DRIVE_ENTRY_NOT_DIRECTORY = 3;  // it names something else
APIRET LxQueryUnusableDriveEntry(ULONG index, PCSZ* ppszEntry, ULONG* pcbEntry, ULONG* pulReason);
// The words that say why, ending in a line feed, the same for both programs.
PCSZ LxDriveEntryReasonText(ULONG reason);

// The OS/2 path that names an existing Linux entry (not following a last link): the drive whose
// root holds it most specifically (of two, the lower letter), a colon, and the rest with forward
// slashes ("C:/var/tmp/x.log" while C: is /). ERROR_FILE_NOT_FOUND when nothing is there,
// ERROR_INVALID_DRIVE when no drive holds it, ERROR_BUFFER_OVERFLOW when it does not fit cbBuf
// with its zero, ERROR_INVALID_PARAMETER for a path that is not absolute.
APIRET LxQueryDrivePathOf(PCSZ pszLinuxPath, PBYTE pBuf, ULONG cbBuf);

// A subdirectory handed from one thread's walk to another's, never by its path. Taken by the
// thread whose open search of the parent has just listed the subdirectory (pszDirectory, the
// parent's path and the subdirectory's name, without a closing backslash): the parent's
// descriptor is duplicated and the listing kept, so that the thread that enters it reaches the
// subdirectory, as the taking thread would, through the parent's descriptor, opened without
// following a link and only when it is the directory that was listed. ERROR_PATH_NOT_FOUND
// when the name is not what a search of its parent has just listed as a directory.
typedef struct LxSubtree* PLXSUBTREE;
APIRET LxTakeSubtree(PCSZ pszDirectory, PLXSUBTREE* ppSubtree);
// On the thread that walks it: the parent is held for this thread's searches and calls until
// LxLeaveSubtree, which releases it on the same thread (also one never entered) and frees it.
APIRET LxEnterSubtree(PLXSUBTREE pSubtree);
void LxLeaveSubtree(PLXSUBTREE pSubtree);
// Releases an entered subtree on this thread and keeps it, so that the thread that ends the
// subdirectory's last steps (its removal) enters it again: what this thread read through it is
// read afresh there. ERROR_INVALID_PARAMETER when it is not entered.
APIRET LxSuspendSubtree(PLXSUBTREE pSubtree);
// An open file read by another thread than the one that opened it. A handle belongs to the
// thread that opened it; LxHandOverFile takes the file out of this thread's handles (the handle
// is free afterwards) into a ticket, and LxTakeOverFile puts it among the handles of the thread
// that calls it, with its position and what the layer knows of its end, and uses the ticket up.
// A ticket is taken over exactly once, by one thread; a file that is no longer wanted is taken
// over and closed. ERROR_INVALID_HANDLE for a handle that names no open file; 4 when this
// thread has no free handle, and the file is then closed (the ticket is used up all the same).
typedef struct LxFileTicket* PLXFILE;
APIRET LxHandOverFile(HFILE hf, PLXFILE* ppFile);
APIRET LxTakeOverFile(PLXFILE pFile, HFILE* phf);
// A file of a search's directory that was opened ahead of its turn, while its search had just
// listed it, and whose turn has come after the search listed further entries: from this call
// until its directory lists its next entry, every call on that name acts only on the file the
// handle has open, or fails as for a name that no longer holds what was listed or moved there
// (as after DosMove). ERROR_PATH_NOT_FOUND when the name lies in no directory a search holds.
APIRET LxBindOpenedFile(PCSZ pszFileName, HFILE hf);
// Helper threads that read the statuses of a directory's coming entries while a walk's thread
// works through the entries before them (a search that reads stored attributes, or one of a
// few entries, reads its own). 0, the default, ends them: every status is read by the thread
// whose search lists the entry. Several threads' searches may be served at once; what a search
// reports, and in what order, is the same either way. ERROR_INVALID_PARAMETER above 16, and
// ERROR_NOT_ENOUGH_MEMORY when not all could be started (those that could are used).
APIRET LxSetReadAhead(ULONG threads);
// How many more descriptors the program's walks may open at once: the soft RLIMIT_NOFILE (as
// LxSetReadAhead left it), less the descriptors open now and the room the read-ahead helpers
// keep for their holds; 0 when there is none. The walk on several threads sizes what it hands
// to other threads by it, so that no directory fails to open for want of a descriptor.
APIRET LxQueryDescriptorRoom(ULONG* pcRoom);
// Shows a name as LxWriteName would write it, into `out` (at least cbText bytes: what is shown
// is never longer), for output that is held back before it is written; the length shown.
ULONG LxShownName(const char* text, ULONG cbText, char* out);

// Writes a name or path taken from the file system or the user to standard output (the C
// stream, in order with everything printed there): byte for byte to a pipe or a file; on a
// terminal (LxQueryOutputTerminal, asked once) each control byte, C1 control and byte that is
// not part of valid UTF-8 as "?", so that no name can move the cursor, clear the screen or
// forge a line.
void LxWriteName(const char* text, ULONG length);
