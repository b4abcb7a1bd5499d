// The walk on every core. One lock keeps the queue of subtrees no thread has begun, the chain
// of output places and the pause; the threads of a run live from its start to its end.
#include "nuko/core/parallel.h"
#include "nuko/core/threads.h"

#include "nuko/core/state.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

namespace nuko::parallel {

namespace {

constexpr int kThreadsMax = 64;
constexpr std::size_t kHeldBound = std::size_t(8) << 20;
// What a place costs besides its text, counted with the held text so that a walk printing
// nothing (/L) is bounded too.
constexpr std::size_t kPlaceCost = 128;
constexpr short kAbort = -1;
constexpr short kSkipped = -2;
constexpr short kStopWalk = -3;
// How often the main thread looks at the keyboard while it waits for other threads.
constexpr auto kKeyLookInterval = std::chrono::milliseconds(20);

// A stretch of the output in the serial walk's order. The first unfinished one (the front) is
// written as it comes; the others hold their text until every place before them is done.
struct Place {
    std::string text;
    Place* next = nullptr;
    bool done = false;
    Task* begins = nullptr;  // the subtree whose lines begin here, while no thread has begun it
};

// Where this thread's walk is: its place, and the position of its subtree in the serial order.
struct Position {
    Place* place = nullptr;
    std::vector<unsigned> order;
    unsigned children = 0;  // subtrees handed off so far from this one
};

enum class Gate : int { Running, Pausing, Aborted };

// What the walks may hold at once, whatever the tree's shape, so that a run on several threads
// never runs out of descriptors where the walk on one thread would not, and its tasks take
// little memory. Every task keeps, from its hand-off to its end, the descriptors its walk may
// come to hold: the copy of its parent's descriptor and one for each directory level its path
// leaves room for below it. So a thread that begins a task, or walks a subdirectory itself
// within one, never finds none left; a thread hands off no subtree that would pass the budget,
// and walks it itself. A task whose last steps are carried over keeps only its parent's copy
// and the search its removal makes. The budget is what the descriptor limit leaves beyond the
// program's own, the main thread's walk from a root and a few for each thread (the directory
// kept for its next search, a file in hand, a directory's emptiness search, files searched
// ahead and to be closed elsewhere).
constexpr std::size_t kProgramsOwn = 16;
constexpr std::size_t kPerThread = 8;
constexpr std::size_t kCarriedCost = 2;
// Tasks alive at a time, for each thread: the queue, the subtrees being walked and the
// directories whose last steps wait for a subdirectory.
constexpr std::size_t kTasksPerThread = 256;
// A directory's tasks that have ended are let go when it has handed off this many since it last
// looked, or twice as many as were left then.
constexpr std::size_t kReapLeast = 64;

// The descriptors a walk begun at a directory whose path (with its closing backslash) has
// `length` characters may hold: a path and the mask (one character at least) stay below
// kPathBuffer, and each level adds a name and a backslash.
std::size_t descriptorsFor(std::size_t length) {
    const std::size_t longest = std::size_t(kPathBuffer) - 2;
    const std::size_t levels = length < longest ? (longest - length) / 2 + 1 : 1;
    return levels + 1;
}

// The first Abort, else the first StopWalk, of two results.
short combined(short a, short b) {
    if (a == kAbort || b == kAbort) return kAbort;
    if (a == kStopWalk || b == kStopWalk) return kStopWalk;
    return 0;
}

std::atomic<std::size_t> reserved{0};  // the descriptors the tasks alive keep
std::size_t descriptorBudget = 0;
std::atomic<std::size_t> alive{0};  // tasks made and not yet let go
std::size_t taskBudget = 0;

// Takes `cost` descriptors of the budget; false when they would pass it.
bool reserve(std::size_t cost) {
    std::size_t now = reserved.load(std::memory_order_relaxed);
    do {
        if (now + cost > descriptorBudget) return false;
    } while (!reserved.compare_exchange_weak(now, now + cost, std::memory_order_relaxed));
    return true;
}

void giveBack(std::size_t cost) { reserved.fetch_sub(cost, std::memory_order_relaxed); }

}  // namespace

struct Task {
    Task() { alive.fetch_add(1, std::memory_order_relaxed); }
    ~Task() { alive.fetch_sub(1, std::memory_order_relaxed); }
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;

    PLXSUBTREE subtree = nullptr;
    std::size_t cost = 0;         // the descriptors of the budget it keeps
    std::string directory;        // with its closing backslash
    std::vector<unsigned> order;  // its position in the serial walk
    Place* place = nullptr;
    enum class State { Queued, Running, Done } state = State::Queued;
    short result = 0;
    // The directory this one was handed off from, once that one's last steps were carried over:
    // the thread that ends this task counts it off there.
    Task* parent = nullptr;
    // Once this directory's last steps are carried over: the subdirectories it handed off, how
    // many of them are still walked, what its own steps came to, and where its last lines go.
    std::vector<std::unique_ptr<Task>> children;
    short endedBefore = 0;  // what those that had ended by then came to
    std::size_t childrenLeft = 0;
    short own = 0;
    Place* rest = nullptr;
    unsigned handedOff = 0;
};

namespace {

// Among subtrees no thread has begun, none lies inside another: their positions order them as
// the serial walk would reach them.
struct SerialOrder {
    bool operator()(const Task* a, const Task* b) const { return a->order < b->order; }
};

std::mutex turn;
// Two conditions, so that a change of the one kind wakes none of the threads that wait for the
// other: the idle threads wait for a queued subtree (or the end of the run, or the end of the
// pause); every other wait is for a subtree done, the front moved or the pause.
std::condition_variable work;
std::condition_variable changed;
int idle = 0;            // other threads waiting for a queued subtree
int waitingForRoom = 0;  // threads waiting for the held lines to be written
// The queue's length, read without the lock for the quick look before a hand-off.
std::atomic<std::size_t> queued{0};
std::set<Task*, SerialOrder> queue;
std::vector<std::thread> workers;
std::size_t queueBound = 0;
SubtreeWork subtreeWork = nullptr;
CarriedEnd carriedEnd = nullptr;
KeyLook keyLook = nullptr;
bool ending = false;
Place* front = nullptr;
// Changed with the lock; read without it for the quick look before each entry.
std::atomic<std::size_t> held{0};
int working = 0;  // other threads at work on a subtree, not waiting
// Read by every thread before every entry, and seldom changed: on a cache line of their own.
alignas(64) std::atomic<Gate> gate{Gate::Running};
std::atomic<bool> stopped{false};

thread_local Position* position = nullptr;  // null: output goes straight out
thread_local bool workerThread = false;
// The task this thread has begun, until its directory's walk takes it (Children), and whether
// that walk carried its last steps over.
thread_local Task* handedTop = nullptr;
thread_local bool carriedOver = false;
// Subtrees this thread walks while one of its own waits for a child, one inside the other.
thread_local int nesting = 0;
constexpr int kNestingMax = 8;

// With the lock: the first subtree no thread has begun when its lines come before those this
// thread prints next, and the thread may take one more inside its own.
Task* queuedBefore() {
    if (queue.empty() || nesting >= kNestingMax || gate != Gate::Running) return nullptr;
    Task* first = *queue.begin();
    std::vector<unsigned> next = position->order;
    next.push_back(position->children);
    return first->order < next ? first : nullptr;
}

void writeOut(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stdout); }

// With the lock: the front's done places go, and each place that comes to the front has its
// text written.
void moveFront() {
    while (front != nullptr && front->done) {
        Place* next = front->next;
        delete front;
        held -= kPlaceCost;
        front = next;
        if (front != nullptr && !front->text.empty()) {
            writeOut(front->text);
            held -= front->text.size();
            std::string().swap(front->text);
        }
    }
    if (waitingForRoom > 0) changed.notify_all();
}

void finish(Place* place) {
    place->done = true;
    if (place == front) moveFront();
}

// With the lock: waits for a change. Another thread counts as waiting meanwhile and goes on
// only while no question is asked; the main thread looks at the keyboard now and then.
void waitForChange(std::unique_lock<std::mutex>& lock) {
    if (workerThread) {
        --working;
        if (gate == Gate::Pausing) changed.notify_all();
        changed.wait(lock);
        while (gate == Gate::Pausing) changed.wait(lock);
        ++working;
        return;
    }
    changed.wait_for(lock, kKeyLookInterval);
    lock.unlock();
    keyLook();
    lock.lock();
}

// With the lock: the task has come to `result`, its last lines in `place`. Its parent, when
// carried over and this was the last child it waited for: this thread ends the parent then.
Task* ended(Task& task, Place* place, short result) {
    finish(place);
    giveBack(task.cost);
    task.cost = 0;
    Task* parent = task.parent;
    task.state = Task::State::Done;
    task.result = result;
    changed.notify_all();
    return parent != nullptr && --parent->childrenLeft == 0 ? parent : nullptr;
}

// The last steps of a directory carried over to this thread, once every subtree below it has
// ended; its subtree is left entered. Its removal hands nothing off, so its lines end in the
// place it was given.
short endCarried(Task& task) {
    short handedOff = task.endedBefore;
    for (const std::unique_ptr<Task>& child : task.children) handedOff = combined(handedOff, child->result);
    task.children.clear();
    Position mine{task.rest, task.order, task.handedOff};
    Position* outer = position;
    position = &mine;
    Task* outerTop = handedTop;
    handedTop = nullptr;
    short result = handedOff != 0 ? handedOff : kSkipped;
    if (LxEnterSubtree(task.subtree) == NO_ERROR) result = carriedEnd(task.directory.c_str(), task.own, handedOff);
    handedTop = outerTop;
    position = outer;
    return result;
}

// A task ends on this thread: its subtree is released and its result counted, and each parent
// carried over whose last child it was is ended here in turn, up the tree.
void complete(Task* task, Place* place, short result) {
    while (task != nullptr) {
        LxLeaveSubtree(task->subtree);
        task->subtree = nullptr;
        if (result == kStopWalk) stopped = true;
        {
            const std::lock_guard<std::mutex> lock(turn);
            task = ended(*task, place, result);
        }
        if (task != nullptr) {
            result = endCarried(*task);
            place = task->rest;
        }
    }
}

void run(Task& task) {
    Position mine{task.place, task.order, 0};
    Position* outer = position;
    position = &mine;
    Task* outerTop = handedTop;
    handedTop = &task;
    carriedOver = false;
    short result = kSkipped;
    if (gate == Gate::Aborted) {
        result = kAbort;
    } else if (stopped) {
        result = kStopWalk;
    } else if (LxEnterSubtree(task.subtree) == NO_ERROR) {
        result = subtreeWork(task.directory.c_str());
    }
    handedTop = outerTop;
    position = outer;
    // Carried over, the task belongs to the thread that ends its last child, which may have
    // ended it already: it is not touched here again.
    if (carriedOver) {
        carriedOver = false;
        return;
    }
    complete(&task, mine.place, result);
}

// With the lock: takes a queued subtree for this thread.
Task& take(Task& task) {
    queue.erase(&task);
    --queued;
    task.state = Task::State::Running;
    task.place->begins = nullptr;
    return task;
}

void workerLoop() {
    workerThread = true;
    std::unique_lock<std::mutex> lock(turn);
    for (;;) {
        while (!ending && (queue.empty() || gate == Gate::Pausing)) {
            ++idle;
            work.wait(lock);
            --idle;
        }
        if (ending) return;
        Task& task = take(**queue.begin());
        ++working;
        lock.unlock();
        run(task);
        lock.lock();
        --working;
        if (gate == Gate::Pausing) changed.notify_all();
    }
}

}  // namespace

int threadsWanted() {
    if (const char* value = std::getenv("NUKO_THREADS"); value != nullptr && *value != '\0') {
        char* end = nullptr;
        const long wanted = std::strtol(value, &end, 10);
        if (*end == '\0' && wanted >= 1) return wanted > kThreadsMax ? kThreadsMax : int(wanted);
    }
#ifdef NUKO_THREADS_BY_DEFAULT
    const unsigned online = std::thread::hardware_concurrency();
    if (online == 0) return 1;
    return online > unsigned(kThreadsMax) ? kThreadsMax : int(online);
#else
    return 1;
#endif
}

void start(int threads, SubtreeWork work, CarriedEnd end, KeyLook look) {
    gate = Gate::Running;
    stopped = false;
    subtreeWork = work;
    carriedEnd = end;
    keyLook = look;
    ending = false;
    if (threads <= 1) return;
    // A thread that cannot be started (no memory, a limit of processes) leaves its part to
    // those that could be, the main thread's walk alone at worst.
    startThreads(workers, threads - 1, workerLoop);
    if (workers.empty()) return;
    const std::size_t running = workers.size() + 1;
    queueBound = running * 4;
    taskBudget = running * kTasksPerThread;
    ULONG room = 0;
    if (LxQueryDescriptorRoom(&room) != NO_ERROR) room = 0;
    const std::size_t kept = kProgramsOwn + descriptorsFor(0) + running * kPerThread;
    descriptorBudget = room > kept ? room - kept : 0;
    reserved = 0;
    // The keyboard is taken over before any thread prints, so that a key pressed at the first
    // line is a key, not an echo; one typed ahead brings up the question before the walk.
    keyLook();
}

void stop() {
    {
        const std::lock_guard<std::mutex> lock(turn);
        ending = true;
        work.notify_all();
        changed.notify_all();
    }
    for (std::thread& worker : workers) worker.join();
    workers.clear();
}

bool on() { return !workers.empty(); }
int threads() { return int(workers.size()) + 1; }
bool isWorker() { return workerThread; }

NameWalk::NameWalk() {
    if (!on()) return;
    active_ = true;
    stopped = false;
    const std::lock_guard<std::mutex> lock(turn);
    front = new Place;
    held = kPlaceCost;
    position = new Position{front, {}, 0};
}

NameWalk::~NameWalk() {
    if (!active_) return;
    {
        const std::lock_guard<std::mutex> lock(turn);
        finish(position->place);
    }
    delete position;
    position = nullptr;
}

void write(std::string_view text) {
    if (position == nullptr) {
        writeOut(text);
        return;
    }
    const std::lock_guard<std::mutex> lock(turn);
    Place* place = position->place;
    if (place == front) {
        writeOut(text);
        return;
    }
    place->text.append(text);
    held += text.size();
}

void writeName(std::string_view name) {
    if (position == nullptr) {
        LxWriteName(name.data(), ULONG(name.size()));
        return;
    }
    thread_local std::string shown;
    shown.resize(name.size());
    shown.resize(LxShownName(name.data(), ULONG(name.size()), shown.data()));
    write(shown);
}

bool Children::handOff(const char* path) {
    if (position == nullptr || gate != Gate::Running || stopped) return false;
    if (queued.load(std::memory_order_relaxed) >= queueBound) return false;
    // The places of the output count with the held text: past the bound, the subtree's lines
    // go into this thread's own place.
    if (held.load(std::memory_order_relaxed) > kHeldBound) return false;
    if (tasks_.size() >= reapAt_) reap();
    if (alive.load(std::memory_order_relaxed) >= taskBudget) return false;
    const std::size_t cost = descriptorsFor(std::strlen(path) + 1);
    if (!reserve(cost)) return false;
    PLXSUBTREE subtree = nullptr;
    if (LxTakeSubtree(path, &subtree) != NO_ERROR) {
        giveBack(cost);
        return false;
    }
    auto task = std::make_unique<Task>();
    task->subtree = subtree;
    task->cost = cost;
    task->directory.assign(path).push_back('\\');
    task->order = position->order;
    task->order.push_back(position->children++);
    {
        const std::lock_guard<std::mutex> lock(turn);
        // This thread's text goes on after the subtree's: [before] [subtree] [after].
        Place* before = position->place;
        Place* after = new Place;
        task->place = new Place;
        task->place->begins = task.get();
        after->next = before->next;
        task->place->next = after;
        before->next = task->place;
        held += 2 * kPlaceCost;
        position->place = after;
        queue.insert(task.get());
        ++queued;
        finish(before);
        // An idle thread takes it; without one, a thread that waits for its own subtrees may.
        if (idle > 0) {
            work.notify_one();
        } else {
            changed.notify_all();
        }
    }
    tasks_.push_back(std::move(task));
    return true;
}

short Children::wait() {
    short result = 0;
    for (const std::unique_ptr<Task>& owned : tasks_) {
        Task& task = *owned;
        std::unique_lock<std::mutex> lock(turn);
        while (task.state != Task::State::Done) {
            if (task.state == Task::State::Queued && gate != Gate::Pausing) {
                take(task);
                lock.unlock();
                run(task);
                lock.lock();
                continue;
            }
            // While another thread walks the child, this one walks a subtree no thread has
            // begun, but only one whose lines come before what this one prints next: then
            // nothing it waits for can be waiting for this thread's own walk.
            if (Task* earlier = queuedBefore(); earlier != nullptr) {
                take(*earlier);
                lock.unlock();
                ++nesting;
                run(*earlier);
                --nesting;
                lock.lock();
                continue;
            }
            waitForChange(lock);
        }
        result = combined(result, task.result);
    }
    tasks_.clear();
    reapAt_ = kReapLeast;
    result = combined(result, std::exchange(ended_, short(0)));
    // Aborted while this thread waited (its question answered Yes, or a stop signal): the
    // directory ends as aborted, also when every subtree it waited for had already ended.
    return gate == Gate::Aborted ? kAbort : result;
}

void Children::reap() {
    // Those that have ended leave the list under the lock and are freed after it, so that the
    // other threads do not wait for the freeing.
    std::vector<std::unique_ptr<Task>> ended;
    {
        const std::lock_guard<std::mutex> lock(turn);
        const auto left = std::stable_partition(tasks_.begin(), tasks_.end(), [](const std::unique_ptr<Task>& task) {
            return task->state != Task::State::Done;
        });
        for (auto at = left; at != tasks_.end(); ++at) ended_ = combined(ended_, (*at)->result);
        ended.assign(std::make_move_iterator(left), std::make_move_iterator(tasks_.end()));
        tasks_.erase(left, tasks_.end());
    }
    reapAt_ = std::max(kReapLeast, 2 * tasks_.size());
}

bool Children::carryOver(short own) {
    if (handed_ == nullptr || tasks_.empty()) return false;
    Task& task = *handed_;
    const std::lock_guard<std::mutex> lock(turn);
    std::size_t left = 0;
    for (const std::unique_ptr<Task>& child : tasks_)
        if (child->state != Task::State::Done) ++left;
    if (left == 0) return false;
    // Let go of here before any child can end the directory elsewhere.
    if (LxSuspendSubtree(task.subtree) != NO_ERROR) return false;
    // Those that have ended are let go now; the others are counted off as they end.
    std::erase_if(tasks_, [this](const std::unique_ptr<Task>& child) {
        if (child->state != Task::State::Done) return false;
        ended_ = combined(ended_, child->result);
        return true;
    });
    for (const std::unique_ptr<Task>& child : tasks_) child->parent = &task;
    task.children = std::move(tasks_);
    tasks_.clear();
    task.endedBefore = std::exchange(ended_, short(0));
    reapAt_ = kReapLeast;
    // Its walk is done: it keeps only what its last steps need.
    giveBack(task.cost - kCarriedCost);
    task.cost = kCarriedCost;
    task.childrenLeft = left;
    task.own = own;
    task.rest = position->place;
    task.handedOff = position->children;
    carriedOver = true;
    return true;
}

// The first directory a thread's walk of a handed-off task makes this for is the task's own.
Children::Children() : handed_(handedTop) { handedTop = nullptr; }
Children::~Children() { wait(); }

void roomForOutput() {
    if (position == nullptr || held.load(std::memory_order_relaxed) <= kHeldBound) return;
    std::unique_lock<std::mutex> lock(turn);
    while (position->place != front && held > kHeldBound && gate != Gate::Aborted) {
        // The lines that come first may wait for a thread: this one walks that subtree.
        if (front != nullptr && front->begins != nullptr && gate == Gate::Running) {
            Task& task = take(*front->begins);
            lock.unlock();
            run(task);
            lock.lock();
            continue;
        }
        ++waitingForRoom;
        waitForChange(lock);
        --waitingForRoom;
    }
}

bool workerCheckpoint() {
    if (LxStopRequested()) {
        abortAll();
        return true;
    }
    if (gate == Gate::Running) return false;
    std::unique_lock<std::mutex> lock(turn);
    if (gate == Gate::Pausing) {
        --working;
        changed.notify_all();
        while (gate == Gate::Pausing) changed.wait(lock);
        ++working;
    }
    return gate == Gate::Aborted;
}

void pauseAll() {
    if (!on()) return;
    std::unique_lock<std::mutex> lock(turn);
    if (gate == Gate::Aborted) return;
    gate = Gate::Pausing;
    changed.notify_all();
    while (working > 0) changed.wait(lock);
    // Every line that can be written now is written before the question.
    std::fflush(stdout);
}

void resume(bool abort) {
    const std::lock_guard<std::mutex> lock(turn);
    if (gate != Gate::Aborted) gate = abort ? Gate::Aborted : Gate::Running;
    work.notify_all();
    changed.notify_all();
}

void abortAll() {
    const std::lock_guard<std::mutex> lock(turn);
    gate = Gate::Aborted;
    work.notify_all();
    changed.notify_all();
}

bool aborted() { return gate == Gate::Aborted; }
bool paused() { return gate == Gate::Pausing; }

void stopWalk() { stopped = true; }
bool walkStopped() { return stopped; }

}  // namespace nuko::parallel
