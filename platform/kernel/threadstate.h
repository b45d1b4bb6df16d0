// Inside the kernel layer: what the layer keeps per thread (message queue,
// window timers, hooks, owned mutexes, COM apartment, logical thread id).
// Fields marked (lock) change under Scheduler::Mutex(); the others belong to
// the thread itself.
#pragma once

#include "platform/com/guid.h"
#include "platform/kernel/messages.h"
#include "platform/kernel/scheduler.h"

#include <deque>
#include <memory>
#include <vector>

namespace platform {

class MutexObject;
class ThreadObject;
class Apartment;
struct ThreadState;

// A message another thread sent to one of this thread's windows.
struct SentMessage {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    LRESULT result = 0;
    bool done = false;                    // (lock)
    std::shared_ptr<ThreadState> sender;  // woken when done
};

struct WindowTimer {
    HWND hwnd;
    UINT_PTR id;
    UINT elapse;
    ULONGLONG due;
    TIMERPROC proc;
};

struct ThreadHook {
    HHOOK handle;
    HOOKPROC proc;
};

struct ThreadState {
    ThreadState() : waiter(AcquireWaiter()) {}
    ~ThreadState() { ReleaseWaiter(waiter); }
    ThreadState(const ThreadState&) = delete;
    ThreadState& operator=(const ThreadState&) = delete;

    DWORD id = 0;
    Waiter& waiter;                       // (lock)
    bool alive = true;                    // (lock)

    // Message queue (lock).
    std::deque<MSG> posted;
    std::deque<std::shared_ptr<SentMessage>> sent;
    bool quitPending = false;
    int quitCode = 0;
    std::vector<WindowTimer> timers;
    std::vector<ThreadHook> hooks;        // newest first
    DWORD wakeMask = 0;                   // input that ends the current wait
    UINT_PTR nextThreadTimerId = 1;

    std::vector<std::shared_ptr<MutexObject>> ownedMutexes; // (lock)
    std::shared_ptr<ThreadObject> handleObject;             // threads the layer started

    // COM, the thread's own.
    int comMode = 0;                      // 0 none, 1 single-threaded, 2 multithreaded
    ULONG comInits = 0;
    std::shared_ptr<Apartment> apartment; // single-threaded apartments only
    GUID logicalThreadId{};
    bool hasLogicalThreadId = false;
};

// The calling thread's state, created (and counted as running) on first use.
// Never call it while holding the scheduler's lock.
ThreadState& CurrentThreadState();
std::shared_ptr<ThreadState> CurrentThreadStatePtr();

// A state for a thread about to start; counted as running at once. The new
// thread adopts it with AdoptThreadState.
std::shared_ptr<ThreadState> CreateThreadState();
void AdoptThreadState(std::shared_ptr<ThreadState> state);
// A created state whose thread could not be started.
void DiscardThreadState(ThreadState& state);

// The end of the calling thread: apartment torn down, windows gone, senders
// released, owned mutexes abandoned, hooks and timers removed, and (for a
// thread the layer started) its handle signalled with the exit code, all
// before the thread stops counting as running. Runs once.
void EndCurrentThread(DWORD exitCode = 0);

// Under the lock: a live thread by id, or null.
std::shared_ptr<ThreadState> FindThreadLocked(DWORD id);

// Parts of the thread's end kept with their own areas (run on the ending
// thread, without the lock).
void EndApartmentOfThread(ThreadState& state);
void RemoveWindowsOfThread(ThreadState& state);
// Under the lock: drops the thread's hooks from the hook table.
void RemoveHooksOfThreadLocked(ThreadState& state);

// A new random GUID (version 4).
GUID NewRandomGuid();

} // namespace platform
