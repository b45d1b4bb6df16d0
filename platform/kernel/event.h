// Events: manual reset (stays signalled until reset, releases every waiter)
// and auto reset (a successful wait resets it, so one set releases exactly
// one waiter).
#pragma once

#include "platform/base/export.h"

#include "platform/base/files.h"
#include "platform/kernel/waitable.h"

namespace platform {

class EventObject : public WaitableObject {
public:
    EventObject(bool manualReset, bool initialState) : m_manualReset(manualReset), m_signalled(initialState) {}

    void Set();
    void Reset();
    void SetLocked(); // under the scheduler's lock

    bool IsSignalledFor(const ThreadState&) const override { return m_signalled; }
    bool Acquire(ThreadState&) override;

private:
    const bool m_manualReset;
    bool m_signalled; // under the scheduler's lock
};

} // namespace platform

// Names are not supported: a named event fails with ERROR_NOT_SUPPORTED.
// On failure the result is null with the last error set.
ZEL_PLATFORM_API HANDLE CreateEventW(LPSECURITY_ATTRIBUTES lpEventAttributes, BOOL bManualReset, BOOL bInitialState, LPCWSTR lpName);
ZEL_PLATFORM_API BOOL SetEvent(HANDLE hEvent);
ZEL_PLATFORM_API BOOL ResetEvent(HANDLE hEvent);
