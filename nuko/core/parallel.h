// The walk on every core: sibling subtrees handed to other threads, the output held in the
// serial walk's order, and the pause of every thread at the abort key.
//
// A directory's subdirectories may be walked by other threads while its own thread goes on
// with the next. Each handed-off subdirectory gets its own place in the output, between what
// its parent printed before it and what the parent prints after it, so that the lines reach
// standard output exactly in the order the serial walk prints them. The place at the front is
// written at once; the others are held, at most kHeldBound bytes in all, past which a thread
// waits before its next entry. Every thread stops before its next entry while the abort
// question is asked, and after Yes no thread starts another. What the threads hold is bounded
// whatever the tree's shape: a subdirectory is handed off only while the descriptors its walk
// may need and the tasks alive stay within a budget drawn from the descriptor limit and the
// thread count, else its own thread walks it, so that a run on several threads never runs out
// of descriptors where the walk on one thread would not.
#pragma once

#include "platform/os2.h"

#include <memory>
#include <string_view>
#include <vector>

namespace nuko::parallel {

// What a handed-off subtree came to: the walk's result code (WalkResult).
using SubtreeWork = short (*)(const char* directory);
// The last steps of a handed-off directory whose removal was carried over (Children::carryOver)
// to the thread that ended the last subdirectory it handed off: its own steps came to `own`,
// those subdirectories to `handedOff` (result codes); what the directory came to.
using CarriedEnd = short (*)(const char* directory, short own, short handedOff);
// The main thread's look at the keyboard while it waits for other threads.
using KeyLook = void (*)();

// From the environment's NUKO_THREADS (1 to 64), else the number of online processors (at most
// 64) in the release build and 1 elsewhere; 1 is the serial walk.
int threadsWanted();

// Starts the other threads of a run (none for 1) and ends them; each run starts anew.
void start(int threads, SubtreeWork work, CarriedEnd end, KeyLook look);
void stop();
bool on();        // there are other threads
int threads();    // the threads of the walk that could be started, the main thread's among them
bool isWorker();  // this thread is one of them

// One name's walk on the main thread: from here on, output goes through the walk's places;
// at the end every line is written and the places are gone.
class NameWalk {
public:
    NameWalk();
    ~NameWalk();
    NameWalk(const NameWalk&) = delete;
    NameWalk& operator=(const NameWalk&) = delete;

private:
    bool active_ = false;
};

// Standard output of the walk: this thread's text in its place (straight to standard output
// outside a walk, or while its place is at the front). A name is shown as LxWriteName shows it.
void write(std::string_view text);
void writeName(std::string_view name);

// The subdirectories a directory hands to other threads, in the order it listed them.
struct Task;
class Children {
public:
    Children();
    ~Children();
    Children(const Children&) = delete;
    Children& operator=(const Children&) = delete;
    // Hands the subdirectory (its path without the closing backslash) that the directory's
    // search has just listed to another thread; false when it stays with this one: no thread
    // runs beside this one, the queue is full, the held output fills its bound, or the
    // descriptors or tasks its walk would take pass what the run may hold.
    bool handOff(const char* path);
    // Waits until each has been walked, taking back those no thread has begun; the first
    // Abort (-1) else the first StopWalk (-3) among them, else 0.
    short wait();
    // After the own steps (`own`) of the directory a thread was handed, while some subdirectory
    // it handed off is still walked: the directory's last steps are carried over to the thread
    // that ends the last of them, and this thread goes on with other work at once. True then;
    // false (wait() follows) for any other directory, or when every child has ended.
    bool carryOver(short own);

private:
    // Lets go of those that have ended, keeping what they came to.
    void reap();

    std::vector<std::unique_ptr<Task>> tasks_;
    Task* handed_ = nullptr;  // the task whose directory this is, at the top of its walk
    short ended_ = 0;         // what those let go of came to
    std::size_t reapAt_ = 64;
};

// Before each entry of a walk: a thread whose lines are held waits while the held lines fill
// the bound, walking meanwhile the subtree whose lines come first when no thread has begun it.
void roomForOutput();

// The pause: another thread's abort check waits while the main thread asks the abort question
// and answers true once the run is aborted (by the answer or a stop signal).
bool workerCheckpoint();
void pauseAll();          // the main thread: every other thread stops before its next entry
void resume(bool abort);  // No: they go on; Yes: none starts another entry
void abortAll();          // a stop signal: no question, nobody could answer it
bool aborted();
bool paused();  // the abort question is being asked

// A write-protected medium ends the name's walk in every thread.
void stopWalk();
bool walkStopped();

}  // namespace nuko::parallel
