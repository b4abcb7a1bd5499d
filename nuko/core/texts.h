// Every fixed text NUKO prints, each written once, in the order a user meets them. Formats
// with a "%s%s" pair go through printWithPath, those with one "%s" for a name through
// printWithName; the others through printf or fputs. The help pages are in nuko/run/help.cpp.
#pragma once

namespace nuko {

// Option parsing.
inline constexpr char kUncPath[] = "Sorry, no support for this kind of path: %s\n";
inline constexpr char kNotValidFilename[] = "ERROR: %s is not a valid filename\n";
inline constexpr char kTooLong[] = "ERROR: path or filename too long: ";
inline constexpr char kNotEnoughMemory[] = "ERROR: not enough memory\n";
inline constexpr char kListFull[] = "ERROR: cannot use more than %d %s\n";
inline constexpr char kSearchStrings[] = "search strings";
inline constexpr char kSizeConditions[] = "size conditions";
inline constexpr char kDateConditions[] = "date conditions";
inline constexpr char kSearchStringTooLong[] = "ERROR: search string longer than 255 characters: %s\n";
inline constexpr char kYearOutOfRange[] = "ERROR: the specified year is out of range (must be within 1980 and 2107)\n";
inline constexpr char kTooManyExcludes[] = "ERROR: cannot exclude more than %d files from deletion\n";
inline constexpr char kExcludeHasPath[] = "ERROR: exclude file %s contains drive or path information\n";
inline constexpr char kTypeNukoForOptions[] = "Type NUKO for options\n";
inline constexpr char kInvalidCommandLineOption[] = "Invalid command line option: %s\n";
inline constexpr char kInvalidEnvironmentOption[] =
    "\nInvalid option %s in environment variable NUKO-DEFAULT-OPTIONS\n";
inline constexpr char kEnvironmentTooLong[] = "Setting for environment variable NUKO-DEFAULT-OPTIONS too long\n";
inline constexpr char kOneOverwriteOption[] =
    "ERROR: only one /O option allowed either in command line or in environment\n"
    "       variable NUKO-DEFAULT-OPTIONS\n";

// Linux long options among the names.
inline constexpr char kUnknownLongOption[] =
    "ERROR: unknown option %s (NUKO's options begin with /; nuko --help shows them)\n";
inline constexpr char kNulListWithoutFile[] =
    "ERROR: --files0-from needs a file: --files0-from=FILE (- for standard input)\n";

// The drives of OS2_DRIVES that cannot be used, said before anything is done.
inline constexpr char kUnusedDriveEntry[] = "ERROR: OS2_DRIVES entry %s is not used: ";

// The start confirmation.
inline constexpr char kDeletingFiles[] = "\n  Deleting files\n";
inline constexpr char kDeletingEas[] = "\n  Deleting extended attributes of files\n";
inline constexpr char kReadingFrom[] = "  Reading files from\n";
inline constexpr char kListedName[] = "    %s\n";
inline constexpr char kSubdirectoryWarning[] = "  WARNING: deletion will affect files in subdirectories\n";
inline constexpr char kStartQuestion[] = "  Start deletion ([Y]es [N]o) -> ";

// The name source and target resolution.
inline constexpr char kCannotOpenList[] = "ERROR: cannot open input file %s\n";
inline constexpr char kCannotReadList[] = "ERROR: cannot read from input file %s\n";
// An @ list is read line by line; a NUL byte in it means names that only --files0-from reads.
inline constexpr char kListHoldsNul[] =
    "ERROR: input file %s contains a NUL byte (names separated by NUL bytes are read with --files0-from=FILE)\n";
inline constexpr char kNoDrive[] =
    "ERROR: the current directory is on no drive (OS2_DRIVES maps drive letters to directories)\n";
// A --files0-from name that names a place no drive holds: an absolute Linux path outside every
// drive, or a ".." above the drive's root.
inline constexpr char kOnNoDrive[] = "ERROR: %s is on no drive (OS2_DRIVES maps drive letters to directories)\n";
inline constexpr char kNoCurrentDirectory[] = "ERROR: cannot access the current directory\n";
inline constexpr char kCannotAccessDrive[] = "ERROR: cannot access drive %s\n";
inline constexpr char kUnknownFileSystem[] = "ERROR: cannot determine file system of drive %s\n";
// A name typed without wildcards that names no entry spelled so and several entries that
// differ from it only in letter case: nothing is done for it.
inline constexpr char kAmbiguousName[] = "ERROR: %s%s is ambiguous: several names differ from it only in letter case\n";

// The dialogue during the walk.
inline constexpr char kFilePromptDelete[] = "Delete file %s%s ([Y]es [N]o A[l]l [A]bort) -> ";
inline constexpr char kFilePromptEa[] = "Delete extended attribute(s) of file %s%s ([Y]es [N]o A[l]l [A]bort) -> ";
inline constexpr char kRemoveDirPrompt[] = "Remove directory %s%s ([Y]es [N]o A[l]l [A]bort) -> ";
inline constexpr char kAbortQuestion[] = "\rAbort NUKO ([Y]es [N]o) -> ";
// The status line of a long run, on a terminal only: the summary's counts so far, then the
// directory in hand, or the overwrite in hand with its pass and percentage.
inline constexpr char kStatusDirectory[] = ", in ";
inline constexpr char kOverwriting[] = ", overwriting ";
inline constexpr char kOverwritePass[] = ", pass %d of %d: %u%%";

// What the walk did to one file or directory.
inline constexpr char kDeletedName[] = "%s%s\n";
inline constexpr char kDirectoryRemoved[] = "Directory %s%s removed\n";
inline constexpr char kDirectoryWouldBeRemoved[] = "Directory %s%s would be removed\n";  // a dry run
inline constexpr char kFailedToOverwrite[] = "ERROR: failed to overwrite %s%s\n";
inline constexpr char kAccessDenied[] = "ERROR: access denied %s%s\n";
inline constexpr char kCannotDelete[] = "ERROR: cannot delete %s%s\n";
// A file given its temporary name that could not be deleted under it: where it is now.
inline constexpr char kCannotDeleteMoved[] = "ERROR: cannot delete %s%s (now %s)\n";
inline constexpr char kCannotRename[] = "ERROR: cannot rename %s%s\n";
inline constexpr char kCannotResetStamps[] = "ERROR: cannot reset the time stamps of %s%s\n";
inline constexpr char kCannotTruncate[] = "ERROR: cannot truncate %s%s\n";
// DELDIR: the file system has a trash, but the file could not be moved into it; it stays.
inline constexpr char kCannotTrash[] = "ERROR: cannot move %s%s to the trash\n";
inline constexpr char kCannotClearReadOnly[] = "ERROR: cannot remove READ ONLY attribute of file %s%s\n";
// The bit cleared for a deletion that then failed could not be set again (Linux only).
inline constexpr char kCannotRestoreReadOnly[] = "ERROR: cannot set READ ONLY attribute of file %s%s again\n";
inline constexpr char kCannotDeleteEas[] = "ERROR: cannot delete extended attribute(s) of file %s%s\n";
inline constexpr char kCannotRemoveDirectory[] = "ERROR: cannot remove directory %s%s\n";
inline constexpr char kCannotSearchDirectory[] = "ERROR: cannot search directory %s%s\n";
inline constexpr char kCannotSearchFile[] = "ERROR: cannot search file %s%s\n";
inline constexpr char kWriteProtected[] = "ERROR: the media in drive %s seems to be write protected\n";

// The summary.
inline constexpr char kSummaryDelete[] = "%ld files and %ld directories deleted\n";
inline constexpr char kSummaryEa[] = "Extended attributes of %ld files deleted, %ld directories deleted\n";
// The summary of a dry run, which changes nothing.
inline constexpr char kSummaryDeleteDryRun[] = "%ld files and %ld directories would be deleted\n";
inline constexpr char kSummaryEaDryRun[] =
    "Extended attributes of %ld files would be deleted, %ld directories would be deleted\n";

}  // namespace nuko
