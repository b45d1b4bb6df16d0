// The default timer queue: timers whose callbacks run on the layer's one
// timer thread, one callback at a time, on the clock's time (so a virtual
// clock drives them in tests).
//
// A period of 0 makes a one-shot timer (a due time of 0 fires at once). Every
// flag runs the callback on that one thread. An exception out of a callback
// is reported on stderr; the timers go on.
// Deleting: with CompletionEvent null the timer stops at once and a callback
// already running finishes on its own (FALSE with ERROR_IO_PENDING tells
// that one was running); with INVALID_HANDLE_VALUE the call returns only
// when no callback of the timer runs any more, except when it is made from
// inside that timer's own callback, where it cannot wait (FALSE with
// ERROR_IO_PENDING); with an event handle, the event is set once no
// callback runs.
#pragma once

#include "platform/base/export.h"

#include "platform/base/handles.h"

using WAITORTIMERCALLBACK = void(CALLBACK*)(PVOID lpParameter, BOOLEAN TimerOrWaitFired);
using PHANDLE = HANDLE*;

#define WT_EXECUTEDEFAULT 0x00000000u
#define WT_EXECUTEINIOTHREAD 0x00000001u
#define WT_EXECUTEINWAITTHREAD 0x00000004u
#define WT_EXECUTEONLYONCE 0x00000008u
#define WT_EXECUTEINTIMERTHREAD 0x00000020u
#define WT_EXECUTELONGFUNCTION 0x00000010u

// TimerQueue must be null (the default queue).
ZEL_PLATFORM_API BOOL CreateTimerQueueTimer(PHANDLE phNewTimer, HANDLE TimerQueue, WAITORTIMERCALLBACK Callback, PVOID Parameter, DWORD DueTime,
                           DWORD Period, ULONG Flags);
ZEL_PLATFORM_API BOOL DeleteTimerQueueTimer(HANDLE TimerQueue, HANDLE Timer, HANDLE CompletionEvent);
