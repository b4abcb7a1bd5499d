// The help of NUKO: the four pages of OS/2's NUKO, the one help of --help in the form Linux
// tools give it, and the version line. Each page after the first begins with a carriage
// return, so that it writes over the "Press any key for next page" line that the page before
// it left.
#include "nuko/run/help.h"

#include "nuko/console/console.h"
#include "platform/os2.h"

#include <cstdio>
#include <iterator>

namespace nuko {
namespace {

// Holds fixed help texts and writes them to standard output, unformatted, through three
// independent functions that share no mutable state. The paged help is the only one that decides
// anything: it walks this array in order and waits for a key between entries when output is a
// terminal. Layout and paging depend on each other: every page but the last ends in its key prompt
// with no line feed, so the cursor stays there for the next page's carriage return. That return
// erases nothing, so a later page's first line must cover the 27 characters of the prompt; "  /Q
// Pause on each directory" has 29.
constexpr const char* kPages[] = {
    "\n"
    R"page(NUKO V.1.08

Usage: NUKO DELFILES INPUTFILES OPTIONS

            DELFILES:   [DRIVE:][PATH]FILENAME ...
                        [DRIVE:]PATH ...
            INPUTFILES: @[DRIVE:][PATH]FILENAME ...

DELFILES are files or directories to be deleted.
INPUTFILES are text files containing names of files and directories to be
deleted, one name per line.
DELFILES and files listed in INPUTFILES may contain wildcard characters such
as '*' and '?'. Wildcards in directory names are not supported, any expression
containing wildcards is regarded as a filename.
At least one DELFILE or INPUTFILE must be specified.

OPTIONS are:
  /A:SEARCHSTRING
      Delete files containing the specified string (search is case sensitive)
  /B:[OPERATOR]FILESIZE
      Delete files whose size (in byte) is less than, less equal, greater than,
      greater equal, equal or not equal to the specified size.
      If OPERATOR is omitted, less than is assumed.

Press any key for next page)page",
    "\r"
    R"page(  /D  Delete empty subdirectories
  /EA[:EXTENDED ATTRIBUTE]
      Delete the extended attribute specified after the colon but do not delete
      the file itself. If EXTENDED ATTRIBUTE is omitted all EAs of a file are
      deleted.
  /F  Do not move deleted files into DELDIR directory if DELDIR environment
      variable is set. This disables file recovery via OS/2 UNDELETE command.
  /I  Ignore settings in environment variable NUKO-DEFAULT-OPTIONS
  /L  Do not display the names of deleted files
  /N  Do not display the "Start deletion" prompt
  /O[:PATTERN]
      Overwrite files before deletion. If PATTERN is specified the file
      is overwritten as often as there are characters in PATTERN each time
      using a different character out of PATTERN.
  /O+[:PATTERN]
      Rename, move and overwrite files before deletion. If PATTERN is specified
      the file is overwritten as often as there are characters in PATTERN each
      time using a different character out of PATTERN.
  /O-[:BYTES]
      Rename, move and partially overwrite files before deletion. BYTES
      specifies the size of the portion that is overwritten. If BYTES is
      omitted 0 is assumed.
  /P  Pause on each file

Press any key for next page)page",
    "\r"
    R"page(  /Q  Pause on each directory
  /R  Delete READ ONLY files
  /S  Delete matching files in subdirectories
  /T:[OPERATOR]YEAR[-MONTH[-DAY[-HOURS[-MINUTES]]]]
      Delete files with last write access less than, less equal, greater than,
      greater equal, equal or not equal to the specified date and time.
      If OPERATOR is omitted, less than is assumed. Format of date and time is
      yyyy-mm-dd-hh-mm.
  /U:FILENAME
      Exclude file(s) from deletion. FILENAME may contain wildcard characters.
  /X  Do not delete files in READ ONLY directories
  /Y  Deletion of empty subdirectories will also affect READ ONLY directories
  /0  Save file with a file size of 0 before deleting it
  /?  Display this help message
OPERATORs are:
  LT  Less Than
  LE  Less Equal
  GT  Greater Than
  GE  Greater Equal
  EQ  EQual
  NE  Not Equal
OPTIONS and OPERATORs are case insensitive. Place OPTIONS behind INPUTFILES
and DELFILES.

Press any key for next page)page",
    "\r"
    R"page(Options can be set by environment variable for permanent use:
  SET NUKO-DEFAULT-OPTIONS=OPTION OPTION ...
Example:
  SET NUKO-DEFAULT-OPTIONS=/O /N /L
Options set by environment variable need not to be specified in the command
line.

NUKO can be stopped any time by pressing a key.

)page",
};

// What a Linux user looks for: every option in one line with its forms, the long options, the
// environment, the exit statuses and the manual page, in one screenful that waits for no key
// and reads the same in a pipe.
constexpr const char* kLinuxHelp = R"help(Usage: nuko [--dry-run] NAME... [OPTION...]
       nuko --files0-from=FILE [NAME...] [OPTION...]
       nuko --help | --version
Delete the files that the NAMEs match; with /S in every subdirectory too, with
/D also the directories left empty. NUKO asks before it starts (not with /N)
and stops at any key. Names come first, the options after them.

NAME is [DRIVE:][PATH]MASK (a file, a directory, or a mask with * and ?: quote
it) or @LIST (a text file of such names, one a line; @- is standard input).
A name never begins with /: write C:/tmp/x.log or a relative path. OP is LT
(the default), LE, GT, GE, EQ or NE. Options and OPs ignore letter case.

Options:
  /S                    delete matching files in every subdirectory too
  /D                    remove the directories that are empty afterwards
  /N                    do not ask "Start deletion" first
  /P                    ask before each file (Yes, No, All, Abort)
  /Q                    ask before each directory
  /L                    do not print the names of deleted files
  /R                    delete read-only files too
  /X                    leave the files in read-only directories alone
  /Y                    let /D remove read-only directories too
  /F                    never move a file into the Trash (see DELDIR)
  /I                    ignore NUKO-DEFAULT-OPTIONS
  /0                    cut each file to length 0 before deleting it
  /A:TEXT               only files that contain TEXT (case sensitive)
  /B:[OP]SIZE[K|M|G|T]  only files whose size in bytes compares so (K = 1024)
  /T:[OP]YYYY[-MM[-DD[-HH[-MM]]]], /T:[OP]-N{D|H|W}
                        only files last written so (/T:LT-30D: before 30
                        days ago; H hours, W weeks)
  /U:MASK               never delete a file that MASK matches (at most 16)
  /O, /O:PATTERN        overwrite each file first, a pass per PATTERN byte
                        (\ddd is the byte ddd; /O alone: one pass of zeros)
  /O+, /O+:PATTERN      overwrite, then a time-derived name and 1980 dates
  /O-, /O-:BYTES        as /O+, overwriting only the first BYTES (/O-: none)
  /EA, /EA:NAME         remove all extended attributes (or NAME), keep files
  /?                    the four OS/2 help pages, as nuko alone shows them

Long options, among the names:
  --dry-run             say what the run would do; change and ask nothing
  --files0-from=FILE    take the names that find -print0 wrote (- is stdin)
  --help                this help
  --version             the version
  --                    what follows is a name, even one that begins with --

Environment:
  NUKO-DEFAULT-OPTIONS  options for every run (env 'NUKO-DEFAULT-OPTIONS=/N')
  DELDIR                set (not empty): deleted files go into the Trash
  OS2_DRIVES            drive letters, as "D=/mnt/data;C=/home/ann" (C: is /)
  NUKO_THREADS          threads of a walk, 1 to 64 (default: the processors)
  TZ                    the time zone of /T: and of the files' dates

Exit status: 0 done (also when nothing matched or the answer was No), 1 an
ERROR: line, an abort, no memory or a failed write, 2 refused before any
work, 130 Ctrl+C, 141 the reader of standard output went away.

Full documentation: man nuko
)help";

}  // namespace

// Only a person at a terminal can press the key: into a pipe or a file (nuko | less) the pages
// follow one another at once, with the same bytes.
void showHelp() {
    // Asked once, before anything is written, so the answer holds for the whole run of pages. Any
    // result other than NO_ERROR counts as no terminal, which makes the pages follow without a
    // wait rather than hold up a program that reads them.
    const bool pause = LxQueryOutputTerminal(nullptr) == NO_ERROR;
    // The first page stands outside the loop because no key press comes before it. fputs adds no
    // line feed of its own, as puts would; one here would push the cursor below the key prompt,
    // and the next page could no longer write over it.
    std::fputs(kPages[0], stdout);
    // Starts at 1 because page 0 is already out. With four entries the body runs for pages 1, 2
    // and 3, so a terminal sees three waits and none after the last page. The bound comes from the
    // array, so an added page is picked up by itself, but its text must keep the prompt and
    // carriage return pattern.
    for (std::size_t page = 1; page < std::size(kPages); ++page) {
        // Ctrl+C ends the help where it stands, on a line of its own.
        if (pause && !waitForKey()) {
            // The page before ended in its key prompt without a line feed, so without this one
            // whatever is printed next would continue on the prompt's line.
            std::fputs("\n", stdout);
            // The remaining pages are dropped, and the caller is not told: the function returns
            // nothing, so a help cut short looks the same to it as one shown in full.
            return;
        }
        // Reached after a key press or, when there is no pause, directly, since the && then skips
        // waitForKey. The prompts and carriage returns are written in both cases.
        std::fputs(kPages[page], stdout);
    }
}

// The text starts right behind the opening parenthesis of its raw literal and ends with a line
// feed, so the output has no blank first line and leaves the cursor on a fresh one. It is plain
// text, not built from the option parsers: a changed option or limit has to be edited there by
// hand.
void showLinuxHelp() { std::fputs(kLinuxHelp, stdout); }

// The compiler joins the three pieces into one literal, so NUKO_VERSION must expand to a quoted
// string: "1.2" would give "nuko 1.2" and a line feed, while a bare number would not compile. The
// version in the heading of the first help page is fixed text and does not follow this macro.
void showVersion() { std::fputs("nuko " NUKO_VERSION "\n", stdout); }

}  // namespace nuko
