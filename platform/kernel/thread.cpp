#include "platform/kernel/thread.h"

#include "platform/com/comerror.h"
#include "platform/kernel/scheduler.h"
#include "platform/kernel/threadstate.h"

#include <cstdio>
#include <ctime>
#include <exception>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <unistd.h>
#include <vector>

namespace platform {

DWORD ThreadObject::ExitCode() const
{
    platform::SchedulerGuard lock(Scheduler::Get().Mutex());
    return m_exitCode;
}

void ThreadObject::SetEndedLocked(DWORD exitCode)
{
    m_exitCode = exitCode;
    m_ended = true;
    WakeWaiters();
}

namespace {

DWORD RunGuarded(DWORD (*start)(void*), void* param, DWORD id)
{
    try {
        return start(param);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "thread %u ended by an uncaught exception: %s\n", id, e.what());
    } catch (const _com_error& e) {
        std::fprintf(stderr, "thread %u ended by an uncaught COM error 0x%08X\n", id, static_cast<unsigned>(e.Error()));
    } catch (...) {
        std::fprintf(stderr, "thread %u ended by an uncaught exception\n", id);
    }
    std::fflush(stderr);
    return kUncaughtExceptionExitCode;
}

// Threads whose start routine has returned but which nobody joined yet.
// Their handle is signalled already, yet they still run their thread-local
// clean-ups (libxml2 frees its per-thread state there): a process that
// ends meanwhile would pull the libraries from under them. Never destroyed.
struct EndingThreads {
    std::mutex lock;
    std::vector<pthread_t> threads;
};

EndingThreads& Ending()
{
    static auto* ending = new EndingThreads;
    return *ending;
}

// Joins the ending threads that are gone already, without waiting, so the
// list stays short in a process that starts many threads.
void ReapEndedThreads()
{
    auto& ending = Ending();
    std::lock_guard<std::mutex> guard(ending.lock);
    std::erase_if(ending.threads, [](pthread_t thread) { return pthread_tryjoin_np(thread, nullptr) == 0; });
}

struct ThreadStart {
    std::shared_ptr<ThreadState> state;
    DWORD (*start)(void*);
    void* param;
};

void* ThreadMain(void* p)
{
    std::unique_ptr<ThreadStart> begin(static_cast<ThreadStart*>(p));
    const DWORD id = begin->state->id;
    AdoptThreadState(std::move(begin->state));
    const DWORD exitCode = RunGuarded(begin->start, begin->param, id);
    begin.reset();
    {
        // Listed before the handle is signalled, so whoever waited for it
        // and then ends the process finds this thread to join.
        auto& ending = Ending();
        std::lock_guard<std::mutex> guard(ending.lock);
        ending.threads.push_back(pthread_self());
    }
    EndCurrentThread(exitCode);
    return nullptr;
}

// At the process's end, after the modules' own clean-ups and before the
// libraries they use go (this library's clean-up runs before those of the
// libraries it needs).
struct JoinAtProcessEnd {
    ~JoinAtProcessEnd() { JoinEndingThreads(5000); }
};
JoinAtProcessEnd g_joinAtProcessEnd;

} // namespace

void JoinEndingThreads(unsigned timeoutMs)
{
    std::vector<pthread_t> threads;
    auto& ending = Ending();
    {
        std::lock_guard<std::mutex> guard(ending.lock);
        threads.swap(ending.threads);
    }
    timespec deadline{};
    clock_gettime(CLOCK_REALTIME, &deadline);
    deadline.tv_sec += timeoutMs / 1000;
    deadline.tv_nsec += static_cast<long>(timeoutMs % 1000) * 1000000;
    if (deadline.tv_nsec >= 1000000000) {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= 1000000000;
    }
    std::vector<pthread_t> left;
    for (pthread_t thread : threads)
        if (pthread_equal(thread, pthread_self()) || pthread_timedjoin_np(thread, nullptr, &deadline) != 0)
            left.push_back(thread);
    std::lock_guard<std::mutex> guard(ending.lock);
    ending.threads.insert(ending.threads.end(), left.begin(), left.end());
}

HANDLE StartThread(DWORD (*start)(void*), void* param, DWORD* threadId)
{
    ReapEndedThreads();
    // The starter counts as running too: it goes on to signal or wait for
    // what it started, and a virtual clock must not jump meanwhile (as it
    // would once the new threads block, were the starter still unknown).
    CurrentThreadState();
    auto object = std::make_shared<ThreadObject>();
    auto state = CreateThreadState(); // counts as running from now on
    object->m_id = state->id;
    state->handleObject = object;
    HANDLE handle = RegisterHandle(object);
    auto* begin = new ThreadStart{state, start, param};
    pthread_t thread;
    if (pthread_create(&thread, nullptr, &ThreadMain, begin) != 0) {
        delete begin;
        CloseHandle(handle);
        DiscardThreadState(*state);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    if (threadId)
        *threadId = object->m_id;
    return handle;
}

} // namespace platform

HANDLE CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T, LPTHREAD_START_ROUTINE lpStartAddress, LPVOID lpParameter, DWORD dwCreationFlags,
                    LPDWORD lpThreadId)
{
    if (!lpStartAddress || (dwCreationFlags & CREATE_SUSPENDED)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return platform::StartThread(lpStartAddress, lpParameter, lpThreadId);
}

namespace {

struct CrtStart {
    unsigned(__stdcall* start)(void*);
    void* arg;
};

DWORD RunCrtStart(void* p)
{
    CrtStart s = *static_cast<CrtStart*>(p);
    delete static_cast<CrtStart*>(p);
    return s.start(s.arg);
}

} // namespace

std::uintptr_t _beginthreadex(void*, unsigned, unsigned(__stdcall* start_address)(void*), void* arglist, unsigned initflag,
                              unsigned* thrdaddr)
{
    if (!start_address || (initflag & CREATE_SUSPENDED))
        return 0;
    auto* start = new CrtStart{start_address, arglist};
    DWORD id = 0;
    HANDLE h = platform::StartThread(&RunCrtStart, start, &id);
    if (!h) {
        delete start;
        return 0;
    }
    if (thrdaddr)
        *thrdaddr = id;
    return reinterpret_cast<std::uintptr_t>(h);
}

BOOL GetExitCodeThread(HANDLE hThread, LPDWORD lpExitCode)
{
    auto t = platform::LookupHandleAs<platform::ThreadObject>(hThread);
    if (!t || !lpExitCode) {
        SetLastError(t ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
        return FALSE;
    }
    *lpExitCode = t->ExitCode();
    return TRUE;
}

DWORD GetCurrentThreadId() { return platform::CurrentThreadState().id; }

DWORD GetCurrentProcessId() { return static_cast<DWORD>(::getpid()); }

bool platform::OtherThreadsWait()
{
    CurrentThreadState();
    auto& s = Scheduler::Get();
    platform::SchedulerGuard lock(s.Mutex());
    return s.Running() <= 1;
}
