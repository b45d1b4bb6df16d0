// Threads: started through CreateThread or the C run time's _beginthreadex;
// the handle is waitable for the end of the thread and gives its exit code.
// Closing the handle detaches the thread; it runs on.
//
// An exception that leaves a thread's start routine does not take the
// process down silently: it is reported on stderr and ends the thread with
// the exit code kUncaughtExceptionExitCode.
#pragma once

#include "platform/base/export.h"

#include "platform/base/files.h"
#include "platform/kernel/waitable.h"

#include <cstdint>

#ifndef __stdcall
#define __stdcall
#endif
#ifndef __cdecl
#define __cdecl
#endif

using LPTHREAD_START_ROUTINE = DWORD(WINAPI*)(LPVOID lpThreadParameter);

#define CREATE_SUSPENDED 0x00000004u

namespace platform {

inline constexpr DWORD kUncaughtExceptionExitCode = 0xFFFFFFFFu;

class ThreadObject : public WaitableObject {
public:
    bool IsSignalledFor(const ThreadState&) const override { return m_ended; }
    bool Acquire(ThreadState&) override { return false; }

    DWORD Id() const { return m_id; }
    // STILL_ACTIVE while the thread runs.
    DWORD ExitCode() const;
    // Under the lock, on the thread's end.
    void SetEndedLocked(DWORD exitCode);

private:
    friend HANDLE StartThread(DWORD (*start)(void*), void* param, DWORD* threadId);

    DWORD m_id = 0;
    bool m_ended = false; // under the scheduler's lock
    DWORD m_exitCode = STILL_ACTIVE;
};

// Starts a thread that runs start(param); null with the last error set when
// it cannot be started.
HANDLE StartThread(DWORD (*start)(void*), void* param, DWORD* threadId);

// Waits, up to timeoutMs, for the threads whose start routine has returned
// to be gone, their thread-local clean-ups done. Runs by itself when the
// process ends; threads still in their start routine are left running.
void JoinEndingThreads(unsigned timeoutMs);

// Whether every other thread the layer knows waits now: none runs, none
// was woken and has yet to run, so what they were doing has reached its
// next wait and nothing of it is still on its way. The caller counts as
// running.
ZEL_PLATFORM_API bool OtherThreadsWait();

} // namespace platform

HANDLE CreateThread(LPSECURITY_ATTRIBUTES lpThreadAttributes, SIZE_T dwStackSize, LPTHREAD_START_ROUTINE lpStartAddress,
                    LPVOID lpParameter, DWORD dwCreationFlags, LPDWORD lpThreadId);
// The handle as an integer, 0 on failure (errno is not set).
ZEL_PLATFORM_API std::uintptr_t _beginthreadex(void* security, unsigned stack_size, unsigned(__stdcall* start_address)(void*), void* arglist,
                              unsigned initflag, unsigned* thrdaddr);
BOOL GetExitCodeThread(HANDLE hThread, LPDWORD lpExitCode);
ZEL_PLATFORM_API DWORD GetCurrentThreadId();
ZEL_PLATFORM_API DWORD GetCurrentProcessId();
