// COM apartments.
//
// CoInitialize(Ex) records the thread's apartment: a single-threaded
// apartment (STA) gets a message-only window through which calls from other
// threads reach it; they run when the thread retrieves and dispatches
// messages (its message loop, a pumping wait, CoWaitForMultipleHandles, or
// its own outgoing cross-apartment call). Multithreaded threads (and threads
// that never initialised COM) are free-threaded here: their pointers are
// used directly from any thread.
//
// Logical thread ids: every thread has one (made on first use); while a
// call from another apartment runs, the thread carries the caller's id, so
// a chain of calls across threads keeps one id.
#pragma once

#include "platform/base/export.h"

#include "platform/com/unknown.h"

#include <functional>
#include <memory>

#define COINIT_MULTITHREADED 0x0
#define COINIT_APARTMENTTHREADED 0x2
#define COINIT_DISABLE_OLE1DDE 0x4
#define COINIT_SPEED_OVER_MEMORY 0x8

#define COWAIT_WAITALL 0x1
#define COWAIT_ALERTABLE 0x2
#define COWAIT_INPUTAVAILABLE 0x4

#ifndef RPC_S_CALLPENDING
#define RPC_S_CALLPENDING HR(0x80010115)
#endif
#ifndef RPC_E_SERVERFAULT
#define RPC_E_SERVERFAULT HR(0x80010105)
#endif

// S_OK the first time on a thread, S_FALSE again (each call needs its
// CoUninitialize), RPC_E_CHANGED_MODE when the thread is in the other kind
// of apartment (that call needs no CoUninitialize).
ZEL_PLATFORM_API HRESULT CoInitialize(LPVOID pvReserved);
ZEL_PLATFORM_API HRESULT CoInitializeEx(LPVOID pvReserved, DWORD dwCoInit);
// The last one leaves the apartment: calls still queued for it fail with
// RPC_E_DISCONNECTED, releases queued for it run at once.
ZEL_PLATFORM_API void CoUninitialize();
// Unmangled, so it can also be looked up by name at run time.
extern "C" ZEL_PLATFORM_API HRESULT CoGetCurrentLogicalThreadId(GUID* pguid);
// Waits for the handles (any, or all with COWAIT_WAITALL). In an STA the
// thread's messages (and so incoming calls) are dispatched meanwhile; a
// WM_QUIT met is posted again when the wait ends. S_OK with the wait result
// (WAIT_OBJECT_0 + i or WAIT_ABANDONED_0 + i) in *lpdwindex,
// RPC_S_CALLPENDING on time-out, E_INVALIDARG for bad arguments and the
// Win32 error as HRESULT for a bad handle.
ZEL_PLATFORM_API HRESULT CoWaitForMultipleHandles(DWORD dwFlags, DWORD dwTimeout, ULONG cHandles, const HANDLE* pHandles, LPDWORD lpdwindex);

namespace platform {

class Apartment;

// The calling thread's single-threaded apartment, or null.
ZEL_PLATFORM_API std::shared_ptr<Apartment> CurrentApartment();
ZEL_PLATFORM_API bool IsCurrentApartment(const std::shared_ptr<Apartment>& apartment);

// Runs work on the apartment's thread with the caller's logical thread id
// and waits for it; a caller in an STA dispatches its own messages while it
// waits. RPC_E_DISCONNECTED when the apartment has gone, RPC_E_SERVERFAULT
// when work threw (reported on stderr). Null apartment or the caller's own:
// work runs at once like a direct call.
ZEL_PLATFORM_API HRESULT CallInApartment(const std::shared_ptr<Apartment>& apartment, const std::function<void()>& work);
// Queues work for the apartment's thread without waiting; runs it at once
// on the calling thread when that is the apartment's or it has gone.
void PostToApartment(const std::shared_ptr<Apartment>& apartment, std::function<void()> work);

} // namespace platform
