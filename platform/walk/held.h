// platform/walk/: the descriptor walk and the drives. OS2_DRIVES, the current disk and
// directory, paths taken apart and resolved in any letter case, the searches (DosFindFirst)
// and the directories they hold, a subtree handed to another thread. Calls names/ (matching
// and letter case), calls/internal.h (errno, status records) and trash/ (a kept trash is never
// walked into); calls/ and trash/ reach listed entries through this folder in turn.
//
// Inside platform/ only: the directories that open searches hold, and how an OS/2 path is
// reached through them.
//
// A walk names what it found by text paths (C:\WORK\SUB\A.TXT), but others may swap any entry
// of the tree for a link at any moment, and a text path resolved again would follow it. So
// every open search registers the descriptor of its directory under the path the program gave
// it, and a path whose directory is held is reached relative to that descriptor: the kernel
// only ever looks up the last component, never following a link there. A path that goes on
// from a held directory, as its search spelled it, with one name the directory holds is that
// name, whatever bytes it holds: a name with a backslash is never split again. Paths outside
// every held directory (the names the user typed) resolve as typed.
#pragma once

#include "platform/calls/internal.h"

#include <fcntl.h>

#include <string>
#include <string_view>

namespace lx {

// What a search reported of the entry it returned last.
struct ListedEntry {
    std::string name;  // empty: nothing listed yet
    struct statx status {};
    FILESTATUS3 record{};
    unsigned long generation = 0;  // changeGeneration() at the listing
    bool storedRead = true;        // hidden, system and archive in `record` are the stored ones
    // Read by this thread itself as it listed or queried the name, and the file not opened
    // since: only such a status may stand for the name's look right before its unlink. One read
    // ahead by a helper was read a while before its turn, and a content search takes a while
    // between its open and the unlink that follows: others may have exchanged the name since.
    bool readHere = true;
};

// A directory that an open search holds.
struct HeldDirectory {
    char driveLetter = 0;
    std::string driveRoot;  // the drive's root on Linux
    // The components below the root, each after a '/': as the program named them, except that
    // a directory reached by a name its parent listed has that name whole, backslashes and all.
    std::string below;
    // The directory as the program spelled it when it searched it, ending in a separator
    // (C:\WORK\SUB\); empty when it did not end in one. A path that goes on from it with one
    // name names that name within this directory, whatever bytes the name holds.
    std::string spelled;
    int fd = -1;           // the search's descriptor (owned by the search)
    struct statx self {};  // the directory itself as it was opened
    ULONG selfStored = 0;
    bool selfStoredRead = false;
    // The search's mask takes every hidden, system and archive state, so nothing it decides
    // depends on user.DOSATTRIB: the entries it lists (and status queries of them) report those
    // bits as 0 without reading them, and a write-back keeps what is stored (unreadStoredBits).
    bool storedUnneeded = false;
    ListedEntry listed;  // what the search listed last: what that entry must still be
    ListedEntry recent;  // the last status read of a name in it, by the search or a query
};

// The directory's own user.DOSATTRIB bits, read once.
ULONG ownStoredAttributes(HeldDirectory& directory);

void holdDirectory(HeldDirectory& directory);
bool anyDirectoryHeld();

// The process's working directory (device and inode), or nullptr when it cannot be looked at.
// Read once for as long as a search is open: the programs never change it, so a walk that
// removes directory after directory does not look at it each time.
const struct statx* workingDirectory();
void releaseDirectory(HeldDirectory& directory);

// Every call that may change an entry counts one change, so that what a search reported
// answers a status query only while nothing has been changed since.
unsigned long changeGeneration();
void noteChange();
// A change that can have altered no entry but the one it names, and the directory that holds
// it: a file or link of one name unlinked (another name of its inode would see its link count
// change), an empty directory removed. Statuses read ahead of the walk stay true across it.
void noteChangeOfNameOnly();
// The change an unlink of an entry with this status makes.
void noteUnlinkOf(const struct statx& status);
// True when nothing this thread changed since `since` (a changeGeneration()) can have altered
// an entry other than the one the change named.
bool onlyNamesChangedSince(unsigned long since);

// The directory of a --files0-from name, while it is held (listed_directory.cpp).
HeldDirectory* listedDirectory();

// Closes the directory a search left open for the next search of it (find.cpp).
void forgetParked();

// An OS/2 path as the layer reaches it: within a held directory by the descriptor and the
// last component as found on disk, else (AT_FDCWD) by the absolute Linux path.
struct Entry {
    HeldDirectory* held = nullptr;
    int directory = AT_FDCWD;
    std::string name;                  // relative to `directory`
    ResolvedPath resolved;             // drive, existence and status; linuxPath only when not held
    std::string key;                   // not held: the drive and the components, as named
    bool answeredFromListing = false;  // held: the status is what the last listing or query read

    // The last status read of this very entry (by the search or a query), while nothing has
    // changed since.
    const ListedEntry* freshListing() const;
    // What the entry must still be: the file moved to this name (bindMoved), else the search's
    // listing of it, else what the last status query of the same name answered, else the
    // status just read.
    const struct statx& expected() const;
    // True when the name, as just read, holds what it must still be, and the last status read
    // of it here (which the caller's decisions went by) was of that same entry.
    bool holdsExpected() const;
    // True when the name must be checked before it is unlinked: a file was moved to it,
    // something has changed since its search listed it, or its status was not read here just
    // now (a helper read it ahead, or the file was opened since).
    bool checkedBeforeUnlink() const;
};

// A held entry that locate answered from a listing or query: its name's status read now, so
// that what the name holds right before a change is what is compared.
APIRET lookNow(Entry& entry);

// A listed file has been opened (for its content search): what its listing and the last query
// said of its name stands no longer for the look right before its unlink.
void noteOpened(const Entry& entry);

// A listed file that has just been moved to `entry`'s name: until its directory lists the next
// entry, every call on that name acts only on this inode (`status`).
void bindMoved(const Entry& entry, const struct statx& status);
// The moved file's name has gone (deleted): nothing is bound to it any more.
void unbindMoved(const Entry& entry);

// Same device and inode.
bool sameInode(const struct statx& a, const struct statx& b);

// True when the record a caller writes back to this entry may carry hidden, system and archive
// bits that were never read (its directory's search did not read them, and the layer's last
// answer about this name was not a read of them): a write-back then keeps the stored bits
// unless the record sets them, so it can never clear a bit it was never shown.
bool unreadStoredBits(const Entry& entry);

// A typed name that led to a directory, by a status query or a search, must lead to the same
// directory when it is searched again: a walk reads its starting directory more than once, and
// someone who can write to its parent must not swap it for a link to elsewhere in between.
// True when the name leads where it led before (or is new), and remembers it.
bool stillTheTypedDirectory(const std::string& linuxPath, const struct statx& status);

// A status query's answer for a name outside every held directory, so that a change of that
// name that follows (VELDRIX's query, then its change) reaches the very entry that was checked.
void rememberQueried(const Entry& entry);

// Finds the entry. Without `withStatus` nothing is looked up: a held entry gets its directory
// and name as spelled, any other only `held` null. A missing last component is no error:
// `exists` is false.
APIRET locate(PCSZ os2Path, Entry& out, bool withStatus = true);

// "/proc/self/fd/N", or that followed by "/name": the kernel reaches it through the descriptor
// itself, never through a path someone could redirect.
std::string descriptorPath(int fd, std::string_view name = {});

// An entry opened with O_PATH | O_NOFOLLOW and checked to be the one the caller means: its
// mode, attributes and stamps are changed through this descriptor alone.
class PinnedEntry {
public:
    PinnedEntry() = default;
    ~PinnedEntry();
    PinnedEntry(const PinnedEntry&) = delete;
    PinnedEntry& operator=(const PinnedEntry&) = delete;

    // ERROR_ACCESS_DENIED when what the name holds now is not the expected entry.
    APIRET open(const Entry& entry);
    int fd() const { return fd_; }
    const struct statx& status() const { return status_; }
    bool isLink() const { return S_ISLNK(status_.stx_mode); }
    ULONG storedAttributes() const;  // user.DOSATTRIB (0 for a link)
    bool hasAttribute(const char* name) const;
    // The attribute's value into `buffer`: its length, or -1 (errno set) when there is none.
    ssize_t attributeValue(const char* name, char* buffer, std::size_t size) const;
    APIRET setAttribute(const char* name, const void* value, std::size_t size) const;
    APIRET setMode(mode_t mode) const;
    APIRET setTimes(const timespec stamps[2]) const;

private:
    int fd_ = -1;
    struct statx status_ {};
};

// The test hook's callback, run after a search has listed an entry and before the entry is
// handed to the program.
void afterListing(const HeldDirectory& directory, const char* name);
// The same after a status query has answered for an entry.
void afterQuery(const Entry& entry);
// The step hook's callback (LxTestAtStep) for `name` within `directory` (an open directory, or
// AT_FDCWD with an absolute path).
void atStep(int step, int directory, const char* name);
void atStep(int step, const Entry& entry);

}  // namespace lx
