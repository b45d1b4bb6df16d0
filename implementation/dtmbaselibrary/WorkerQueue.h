// A worker thread with a first-in first-out list of items: the owner's
// handler runs each item on that one thread, in the order the items were
// pushed. The thread lives in the COM apartment chosen per queue. Items still
// queued when Stop is called are handled before the thread ends.
#pragma once

#include "AutoLock.h"
#include "BaseException.h"
#include "CriticalSection.h"
#include "Event.h"
#include "Logger.h"
#include "PredicateBase.h"
#include "PumpMessages.h"
#include "ThreadInfo.h"
#include "ThreadRunner.h"

#include "platform/kernel/apartment.h"
#include "platform/kernel/clock.h"

#include <atomic>
#include <functional>
#include <list>
#include <stdexcept>

namespace Threading {

template <class Owner, class Item>
class CWorkerQueue {
public:
    // COM modes of the worker thread.
    static constexpr DWORD kNoCom = 0;
    static constexpr DWORD kSingleThreaded = 1;
    static constexpr DWORD kMultithreaded = 2;

    // deleteItems: the queue owns its items and deletes each one after its
    // handler (and in RemoveIf).
    CWorkerQueue(bool deleteItems, DWORD comMode)
        : m_owner(nullptr), m_stopEvent(true, false), m_workEvent(true, false), m_pauseEvent(false, false),
          m_resumeEvent(false, false), m_started(false), m_deleteItems(deleteItems), m_paused(false), m_comMode(comMode)
    {
    }

    // Stops a running worker first (its queued items are still handled):
    // a worker left running would go on using the freed queue.
    virtual ~CWorkerQueue()
    {
        Stop(false);
        if (m_deleteItems)
            for (Item* item : m_items)
                delete item;
    }

    CWorkerQueue(const CWorkerQueue&) = delete;
    CWorkerQueue& operator=(const CWorkerQueue&) = delete;

    // Starts the worker unless it runs (then owner and handler given now
    // are ignored). Raises std::runtime_error "CWorkerQueue: Thread creation
    // failed!" when the thread cannot be started.
    template <class Result>
    void Start(Owner* owner, Result (Owner::*handler)(Item*))
    {
        CAutoLock state(m_stateLock);
        if (m_thread.IsValid())
            return;
        m_owner = owner;
        m_handler = [handler](Owner* target, Item* item) { (target->*handler)(item); };
        m_thread = CThreadRunner<CWorkerQueue>().Run(this, &CWorkerQueue::ThreadProc);
        if (!m_thread.IsValid())
            throw std::runtime_error("CWorkerQueue: Thread creation failed!");
        m_started = true;
        m_paused = false;
    }

    // Lets the queued items drain, then waits for the worker to end;
    // with pump, the calling thread's messages are dispatched meanwhile.
    // Never call it from the queue's own handler.
    void Stop(bool pump)
    {
        {
            CAutoLock state(m_stateLock);
            if (!m_thread.IsValid()) {
                m_handler = nullptr;
                return;
            }
            m_started = false;
        }
        {
            CAutoLock state(m_stateLock);
            m_pauseEvent.Reset();
            m_resumeEvent.Set();
        }
        // Work outranks stop in the worker's wait, so the list empties first.
        m_workEvent.Set();
        m_stopEvent.Set();
        HANDLE thread = m_thread.GetHandle();
        if (pump)
            WaitForObjectPumping(&thread, INFINITE);
        else
            WaitForSingleObject(thread, INFINITE);
        m_stopEvent.Reset();
        m_thread.Close();
        m_handler = nullptr;
    }

    // False when the queue is not running (or stopping): the caller keeps
    // the item and frees it.
    bool Push(Item* item)
    {
        CAutoLock state(m_stateLock);
        if (!m_thread.IsValid() || !m_started)
            return false;
        CAutoLock queue(m_queueLock);
        m_items.push_back(item);
        if (m_items.size() == 1) {
            queue.Unlock();
            Resume();
        }
        return true;
    }

    // The oldest item, or null when the list is empty or no thread runs.
    virtual Item* Pop()
    {
        if (!m_thread.IsValid())
            return nullptr;
        CAutoLock queue(m_queueLock);
        Item* item = nullptr;
        if (!m_items.empty()) {
            item = m_items.front();
            m_items.pop_front();
        }
        if (m_items.empty())
            m_workEvent.Reset();
        return item;
    }

    // Asks the worker to pause after the item it is handling. With wait,
    // gives it about 100 ms to get there, dispatching messages meanwhile;
    // whether it did is not reported.
    void Pause(bool wait)
    {
        {
            CAutoLock state(m_stateLock);
            m_resumeEvent.Reset();
            m_pauseEvent.Set();
        }
        if (!wait)
            return;
        const DWORD start = GetTickCount();
        while (!IsPaused()) {
            PumpMessages();
            Sleep(10);
            if (IsPaused() || GetTickCount() - start > 100)
                break;
        }
    }

    // Lifts a pause.
    void Continue()
    {
        CAutoLock state(m_stateLock);
        m_pauseEvent.Reset();
        m_resumeEvent.Set();
    }

    // Lifts a pause and wakes the worker for work.
    void Resume()
    {
        {
            CAutoLock state(m_stateLock);
            m_pauseEvent.Reset();
            m_resumeEvent.Set();
        }
        m_workEvent.Set();
    }

    // Deletes the queued items the predicate selects and keeps the others
    // in order; a queue that does not own its items removes none.
    int RemoveIf(CPredicateBase<Item>& predicate)
    {
        CAutoLock queue(m_queueLock);
        int removed = 0;
        std::list<Item*> kept;
        for (Item* item : m_items) {
            if (predicate(item) && m_deleteItems) {
                delete item;
                ++removed;
            } else {
                kept.push_back(item);
            }
        }
        m_items.swap(kept);
        return removed;
    }

protected:
    bool IsPaused()
    {
        CAutoLock state(m_stateLock);
        return m_paused;
    }

    std::list<Item*> m_items;
    Owner* m_owner;
    std::function<void(Owner*, Item*)> m_handler;
    CCriticalSection m_queueLock;
    CCriticalSection m_stateLock;
    ThreadInfo m_thread;
    CEvent m_stopEvent;
    CEvent m_workEvent;
    CEvent m_pauseEvent;
    CEvent m_resumeEvent;
    bool m_started;
    const bool m_deleteItems;
    std::atomic<bool> m_paused;
    const DWORD m_comMode;

private:
    friend class CThreadRunner<CWorkerQueue>;

    unsigned ThreadProc()
    {
        HRESULT comInit = S_FALSE;
        if (m_comMode == kSingleThreaded)
            comInit = CoInitialize(nullptr);
        else if (m_comMode == kMultithreaded)
            comInit = CoInitializeEx(nullptr, COINIT_MULTITHREADED);

        const HANDLE handles[3] = {m_pauseEvent.GetHandle(), m_workEvent.GetHandle(), m_stopEvent.GetHandle()};
        unsigned exitCode = 0;
        for (bool running = true; running;) {
            // Lowest index wins: a pause goes before work, work before stop.
            switch (WaitForMultipleObjects(3, handles, FALSE, INFINITE)) {
            case WAIT_OBJECT_0:
                m_paused = true;
                if (WaitForSingleObject(m_resumeEvent.GetHandle(), INFINITE) != WAIT_OBJECT_0) {
                    WaitFailed(ZEL_LOCATION());
                    exitCode = 1;
                    running = false;
                }
                m_paused = false;
                break;
            case WAIT_OBJECT_0 + 1:
                if (Item* item = Pop())
                    RunItem(item);
                break;
            case WAIT_OBJECT_0 + 2:
                running = false;
                break;
            case WAIT_FAILED:
                // Waiting again would fail again at once: end the thread.
                WaitFailed(ZEL_LOCATION());
                exitCode = 1;
                running = false;
                break;
            default:
                break;
            }
        }

        if (m_comMode != kNoCom && SUCCEEDED(comInit))
            CoUninitialize();
        return exitCode;
    }

    // Runs one item with no lock held. A failing handler costs its own item
    // only: the failure is logged and the worker goes on with the next one.
    void RunItem(Item* item)
    {
        try {
            if (m_handler)
                m_handler(m_owner, item);
        } catch (...) {
            CBaseException error = ConvertCaughtException(ZEL_LOCATION());
            CLogger::GetInstance()->Log(1, L"CWorkerQueue", error.GetLocation(), error.GetMessage(), error.GetDescription());
        }
        if (m_deleteItems)
            delete item;
    }

    // The worker ends: nothing it would never run is accepted from now on.
    void WaitFailed(const _bstr_t& location)
    {
        CLogger::GetInstance()->Log(1, L"CWorkerQueue", location,
                                    L"Waiting for work failed; the worker thread ends", L"");
        CAutoLock state(m_stateLock);
        m_started = false;
    }
};

} // namespace Threading
