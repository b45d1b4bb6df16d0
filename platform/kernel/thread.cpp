#include "platform/kernel/thread.h"

#include "platform/com/comerror.h"
#include "platform/kernel/scheduler.h"
#include "platform/kernel/threadstate.h"

#include <cstdio>
#include <exception>
#include <thread>
#include <unistd.h>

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

} // namespace

HANDLE StartThread(DWORD (*start)(void*), void* param, DWORD* threadId)
{
    // The starter counts as running too: it goes on to signal or wait for
    // what it started, and a virtual clock must not jump meanwhile (as it
    // would once the new threads block, were the starter still unknown).
    CurrentThreadState();
    auto object = std::make_shared<ThreadObject>();
    auto state = CreateThreadState(); // counts as running from now on
    object->m_id = state->id;
    state->handleObject = object;
    HANDLE handle = RegisterHandle(object);
    try {
        std::thread([state, start, param]() mutable {
            DWORD id = state->id;
            AdoptThreadState(std::move(state));
            EndCurrentThread(RunGuarded(start, param, id));
        }).detach();
    } catch (const std::exception&) {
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
