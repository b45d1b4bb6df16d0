/*
 * Gives each thread a lazily made state, reached through a thread-local holder, and lists live
 * states by id in a registry guarded by the scheduler's lock. A state is registered and counted as
 * running when it is created, then either adopted by its thread or discarded. The thread's end,
 * called directly or by the holder's destructor, undoes both under one lock. Random GUIDs are made
 * here too.
 */
#include "platform/kernel/threadstate.h"

#include "platform/kernel/mutex.h"
#include "platform/kernel/thread.h"

#include <random>
#include <unordered_map>

namespace platform {
namespace {

// Under the scheduler's lock.
struct ThreadRegistry {
    std::unordered_map<DWORD, std::shared_ptr<ThreadState>> threads;
    // Ids step by 4 like the system's and are never reused.
    DWORD nextId = 0x104;
};

ThreadRegistry& Registry()
{
    // Allocated once and never deleted, so a thread that ends during process exit still finds its
    // registry.
    static ThreadRegistry* registry = new ThreadRegistry;
    return *registry;
}

// What a thread sees of itself after its end (a destructor that runs late at
// process exit): a state that is no longer alive.
const std::shared_ptr<ThreadState>& DeadThreadState()
{
    static auto* dead = new std::shared_ptr<ThreadState>([] {
        auto state = std::make_shared<ThreadState>();
        state->alive = false;
        return state;
    }());
    return *dead;
}

struct Holder {
    std::shared_ptr<ThreadState>* state = nullptr; // a plain pointer: still readable after the destructor
    bool ended = false;
    ~Holder()
    {
        // Covers threads that return without calling EndCurrentThread; it must run before the
        // delete, because it reads the state through this pointer.
        if (state && !ended)
            EndCurrentThread();
        delete state;
        state = const_cast<std::shared_ptr<ThreadState>*>(&DeadThreadState());
        ended = true;
    }
};

thread_local Holder t_holder;

} // namespace

std::shared_ptr<ThreadState> CreateThreadState()
{
    auto state = std::make_shared<ThreadState>();
    auto& s = Scheduler::Get();
    platform::SchedulerGuard lock(s.Mutex());
    auto& r = Registry();
    state->id = r.nextId;
    r.nextId += 4;
    r.threads.emplace(state->id, state);
    s.AddRunning();
    return state;
}

void AdoptThreadState(std::shared_ptr<ThreadState> state) { t_holder.state = new std::shared_ptr<ThreadState>(std::move(state)); }

void DiscardThreadState(ThreadState& state)
{
    auto& s = Scheduler::Get();
    platform::SchedulerGuard lock(s.Mutex());
    state.alive = false;
    Registry().threads.erase(state.id);
    // Balances the AddRunning of CreateThreadState, since no thread will reach EndCurrentThread
    // for this state.
    s.RemoveRunning();
}

ThreadState& CurrentThreadState()
{
    if (!t_holder.state)
        t_holder.state = new std::shared_ptr<ThreadState>(CreateThreadState());
    return **t_holder.state;
}

std::shared_ptr<ThreadState> CurrentThreadStatePtr()
{
    // Called for its effect: it fills the holder, so the dereference below has something to read.
    CurrentThreadState();
    return *t_holder.state;
}

std::shared_ptr<ThreadState> FindThreadLocked(DWORD id)
{
    auto& r = Registry();
    auto it = r.threads.find(id);
    return it == r.threads.end() ? nullptr : it->second;
}

void EndCurrentThread(DWORD exitCode)
{
    if (!t_holder.state || t_holder.ended)
        return;
    // A reference of its own keeps the state alive after the registry entry is erased below.
    std::shared_ptr<ThreadState> state = *t_holder.state;
    // Both calls come before the lock is taken; RemoveWindowsOfThread takes it itself.
    EndApartmentOfThread(*state);
    RemoveWindowsOfThread(*state);
    auto& s = Scheduler::Get();
    // Declared outside the locked block, so these mutex references are dropped after the lock is
    // released.
    std::vector<std::shared_ptr<MutexObject>> owned;
    {
        platform::SchedulerGuard lock(s.Mutex());
        for (auto& m : state->sent) {
            // The message was not run, so its sender wakes to done with the result as it stands.
            m->done = true;
            if (m->sender)
                s.Wake(m->sender->waiter);
        }
        state->sent.clear();
        state->posted.clear();
        state->timers.clear();
        RemoveHooksOfThreadLocked(*state);
        owned.swap(state->ownedMutexes);
        for (auto& m : owned)
            m->AbandonLocked();
        if (state->handleObject)
            state->handleObject->SetEndedLocked(exitCode);
        state->alive = false;
        Registry().threads.erase(state->id);
        t_holder.ended = true;
        s.RemoveRunning();
    }
}

GUID NewRandomGuid()
{
    static std::mutex lock;
    static std::mt19937_64 random{std::random_device{}()};
    std::uint64_t a, b;
    {
        std::lock_guard<std::mutex> guard(lock);
        a = random();
        b = random();
    }
    GUID g{};
    g.Data1 = static_cast<std::uint32_t>(a >> 32);
    g.Data2 = static_cast<std::uint16_t>(a >> 16);
    // The top four bits carry the version: low bits 0xABCD become 0x4BCD.
    g.Data3 = static_cast<std::uint16_t>((a & 0x0FFF) | 0x4000);
    for (int i = 0; i < 8; ++i)
        g.Data4[i] = static_cast<std::uint8_t>(b >> (56 - 8 * i));
    // The two top bits become 10, the variant mark, so 0xFF turns into 0xBF.
    g.Data4[0] = static_cast<std::uint8_t>((g.Data4[0] & 0x3F) | 0x80);
    return g;
}

} // namespace platform
