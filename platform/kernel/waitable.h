// Waitable kernel objects and the waits on them.
//
// A handle given to a wait must name a waitable object of the handle table;
// a null, closed or foreign handle makes the wait return WAIT_FAILED at once
// with ERROR_INVALID_HANDLE (it never spins and never blocks). An object
// whose last handle is closed during a wait stays alive for that wait.
#pragma once

#include "platform/base/export.h"

#include "platform/base/handles.h"

#include <memory>
#include <vector>

#define WAIT_OBJECT_0 0x00000000u
#define WAIT_ABANDONED 0x00000080u
#define WAIT_ABANDONED_0 0x00000080u
#define WAIT_IO_COMPLETION 0x000000C0u
#define WAIT_TIMEOUT 258u
#define WAIT_FAILED 0xFFFFFFFFu
#define MAXIMUM_WAIT_OBJECTS 64
#define STILL_ACTIVE 259u

#define MWMO_WAITALL 0x0001
#define MWMO_ALERTABLE 0x0002
#define MWMO_INPUTAVAILABLE 0x0004

namespace platform {

struct Waiter;
struct ThreadState;

class WaitableObject : public KernelObject {
public:
    // All three run under the scheduler's lock.
    virtual bool IsSignalledFor(const ThreadState& thread) const = 0;
    // Takes the object for the thread (resets an auto-reset event, owns a
    // mutex); true when it was abandoned.
    virtual bool Acquire(ThreadState& thread) = 0;
    void AddWaiter(Waiter* waiter);
    void RemoveWaiter(Waiter* waiter);

protected:
    // Under the lock: lets every waiter re-check the object.
    void WakeWaiters();

private:
    std::vector<Waiter*> m_waiters;
};

// The core of every wait of the layer. Returns WAIT_OBJECT_0 + i,
// WAIT_ABANDONED_0 + i, WAIT_OBJECT_0 + count when queued input of
// `wakeMask` is there (wakeMask 0: input is not looked at) or WAIT_TIMEOUT.
// With waitAll, all objects are taken together or none; queued input ends
// such a wait too. Sent messages are not run here.
DWORD WaitForObjects(const std::vector<std::shared_ptr<WaitableObject>>& objects, bool waitAll, DWORD milliseconds,
                     DWORD wakeMask);

// Resolves handles to waitable objects; false (ERROR_INVALID_HANDLE or
// ERROR_INVALID_PARAMETER set) for a bad handle or count.
bool ResolveWaitHandles(DWORD count, const HANDLE* handles, std::vector<std::shared_ptr<WaitableObject>>& objects);

} // namespace platform

ZEL_PLATFORM_API DWORD WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds);
ZEL_PLATFORM_API DWORD WaitForMultipleObjects(DWORD nCount, const HANDLE* lpHandles, BOOL bWaitAll, DWORD dwMilliseconds);
// Also ends with WAIT_OBJECT_0 + nCount when input of dwWakeMask is queued
// for the calling thread (whether or not it was seen before). With
// bWaitAll, all handles together or queued input end the wait.
ZEL_PLATFORM_API DWORD MsgWaitForMultipleObjects(DWORD nCount, const HANDLE* pHandles, BOOL fWaitAll, DWORD dwMilliseconds, DWORD dwWakeMask);
ZEL_PLATFORM_API DWORD MsgWaitForMultipleObjectsEx(DWORD nCount, const HANDLE* pHandles, DWORD dwMilliseconds, DWORD dwWakeMask, DWORD dwFlags);
