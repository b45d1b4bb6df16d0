// The device core's command worker queue: the framework's worker queue of
// commands, which can also tell how many commands wait (the data logger's
// timer samples only while none does).
#pragma once

#include "ModbusCommand.h"
#include "WorkerQueue.h"

class CDTMCoreImpl;

class CCommandQueue : public Threading::CWorkerQueue<CDTMCoreImpl, CommandBase> {
public:
    // The queue owns its commands; the worker is apartment-threaded.
    CCommandQueue() : CWorkerQueue(true, kSingleThreaded) {}

    // Commands queued and not yet taken by the worker.
    size_t GetCount()
    {
        CAutoLock queue(m_queueLock);
        return m_items.size();
    }

    // Queues the command, or deletes it when the queue is not running.
    void Post(CommandBase* command)
    {
        if (!Push(command))
            delete command;
    }

};
