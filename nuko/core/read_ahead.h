// Content searches that run ahead of their turn. While a directory's thread works through its
// files in order (and deletes them, which the kernel does one at a time within a directory),
// the files that come next are opened by that thread and searched by threads of their own. At
// a file's turn its thread takes the verdict, or searches the file itself when no thread has
// begun it, so that nothing waits for a thread busy elsewhere.
//
// The searchers never read the keyboard and never print: what a search finds is said by the
// directory's thread at the file's turn, so the output is the serial walk's. While the abort
// question is asked they wait before their next slice of a search; once the run is aborted
// they stop, and what they found then is never used. At most kWindowPerThread files per thread
// of the walk are ahead at a time, in all directories together, each with its open file; each
// searcher has one read window of its own.
#pragma once

#include "nuko/core/open_file.h"
#include "nuko/core/state.h"

#include <atomic>
#include <mutex>

namespace nuko::readahead {

inline constexpr int kWindowPerThread = 2;

// The search of every string in a file opened at its start: Ok with found set (1: it holds
// them all), Abort, or Failed (nothing said).
using SearchWork = FileWork (*)(HFILE file, short& found);

// The abort check of the thread that waits for a search at its turn: true when the run ends.
using AbortCheck = bool (*)();

// Starts threads - 1 searchers for a walk on `threads` threads (none for 1) and ends them.
void start(int threads, SearchWork work, AbortCheck check);
void stop();  // the files still to close are closed first, by the searchers side by side
bool on();
bool onSearcher();  // this thread is a searcher
int window();       // how many files may be ahead at a time, in all
// A searcher's look between two slices of a search: waits while the abort question is asked;
// true when the search is to stop (the run is aborted, or its file is no longer wanted).
bool searcherCheckpoint();

// A file whose name has just gone: its descriptor is closed by a searcher, which frees the
// data of a file deleted meanwhile there instead of in the deletion (the kernel frees a
// deleted file's data with its last descriptor). Closed here when there are no searchers, or
// when as many wait to be closed as files may be ahead.
void closeElsewhere(OpenFile& file);

// One file taken ahead of its turn, from the moment it takes room in the window to its turn.
// Never moved: a searcher works on it in place.
class Ahead {
public:
    Ahead() = default;
    ~Ahead();  // a file no longer wanted: its search is stopped and the file closed
    Ahead(const Ahead&) = delete;
    Ahead& operator=(const Ahead&) = delete;

    // Takes room in the window for one file; false when the window is full.
    bool reserve();
    // Gives the room back before the file was handed over (it needs no search).
    void release();
    // The file, just opened for reading and at its start, goes to the searchers; the guard is
    // left empty. A file that cannot be handed over stays here and is searched at its turn.
    void begin(OpenFile& file);
    // At the file's turn, on the thread that began it: the verdict, with the file back in
    // `file` (when it is still open). Waits for a search a searcher has begun, looking at the
    // abort key meanwhile; Abort when the run is aborted.
    FileWork finish(OpenFile& file, short& found);

private:
    enum class State { Idle, Reserved, Kept, Queued, Running, Done };
    void drop(std::unique_lock<std::mutex>& lock);

    // Changed by a searcher while the file is queued or being searched (with the lock), and
    // looked at by the file's own thread without it when it is neither, as when it goes.
    std::atomic<State> state_{State::Idle};
    PLXFILE ticket_ = nullptr;  // the file while no thread holds it
    OpenFile kept_;             // the file when it could not be handed over
    FileWork work_ = FileWork::Failed;
    short found_ = 0;
    bool unwanted_ = false;
    friend void searcherLoop();
    friend bool searcherCheckpoint();
};

}  // namespace nuko::readahead
