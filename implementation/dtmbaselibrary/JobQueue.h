// A worker queue of jobs that does not own its items (jobs are reference
// counted), with the two operations the job handler needs beyond the
// worker queue: taking out the queued jobs of a connection, and refusing
// further jobs before the queue is stopped.
#pragma once

#include "CommonJobBase.h"
#include "WorkerQueue.h"

#include <vector>

class CJobHandlerBase;

class CJobQueue : public Threading::CWorkerQueue<CJobHandlerBase, CCommonJobBase> {
public:
    // apartment: true runs the worker in a single-threaded apartment, false
    // in the multithreaded one.
    explicit CJobQueue(bool apartment) : CWorkerQueue(false, apartment ? kSingleThreaded : kMultithreaded) {}

    // Takes the queued jobs the predicate selects out of the queue, in
    // order, with the queue's reference; the others keep their order.
    std::vector<CCommonJobBase*> TakeIf(Threading::CPredicateBase<CCommonJobBase>& predicate)
    {
        std::vector<CCommonJobBase*> taken;
        CAutoLock queue(m_queueLock);
        for (auto it = m_items.begin(); it != m_items.end();) {
            if (predicate(*it)) {
                taken.push_back(*it);
                it = m_items.erase(it);
            } else {
                ++it;
            }
        }
        return taken;
    }

    // From now on Push refuses; the worker still handles what is queued.
    void Refuse()
    {
        CAutoLock state(m_stateLock);
        m_started = false;
    }

    // false: the worker pauses after the item it is handling; true lifts
    // the pause.
    void SetRunning(bool running)
    {
        if (running)
            Continue();
        else
            Pause(false);
    }
};
