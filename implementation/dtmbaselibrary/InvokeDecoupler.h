// Runs one piece of work on a new thread in a single-threaded apartment of
// its own, so that the calling COM method returns before the work runs.
// The module keeps track of these threads; its shutdown (the last DTM of the
// module terminating) waits for the ones still running with WaitForAll.
#pragma once

#include "platform/kernel/thread.h"

class IDecoupledFunctionObject;

class CInvokeDecoupler {
public:
    virtual ~CInvokeDecoupler() = default;

    // False for no object or when no thread could be started (the work then
    // does not run and the caller keeps the object); otherwise the thread
    // owns the object.
    bool Invoke(IDecoupledFunctionObject* function);

    // Waits until every decoupled call started so far has ended, serving
    // the caller's messages meanwhile when it is in a single-threaded
    // apartment. A call of a decoupled thread does not wait for itself.
    static void WaitForAll();

private:
    static unsigned __stdcall ThreadProc(void* parameter);
};
