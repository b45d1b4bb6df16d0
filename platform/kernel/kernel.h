// The kernel part of the platform layer in one include: threads, waits,
// events, mutexes, critical sections, interlocked operations, the clock,
// the default timer queue, message queues, windows, the window framework,
// COM apartments, proxies and the global interface table.
#pragma once

#include "platform/kernel/apartment.h"
#include "platform/kernel/atlwin.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/criticalsection.h"
#include "platform/kernel/event.h"
#include "platform/kernel/git.h"
#include "platform/kernel/interlocked.h"
#include "platform/kernel/messages.h"
#include "platform/kernel/mutex.h"
#include "platform/kernel/proxy.h"
#include "platform/kernel/thread.h"
#include "platform/kernel/timerqueue.h"
#include "platform/kernel/waitable.h"
#include "platform/kernel/window.h"
