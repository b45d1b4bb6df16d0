// Where the device DTM's requesting thread meets the answers that its event
// thread receives: answers are delivered into the buffer, a waiter waits for
// the one of its own request, which may have arrived before the wait began.
// One waiter at a time. A disabled buffer drops what is delivered and ends
// every wait.
#pragma once

#include "CriticalSection.h"
#include "Event.h"
#include "RequestItem.h"

#include <list>

class CResponseBuffer {
public:
    // Results of WaitForResponse.
    enum WaitResult : LONG {
        WaitTimeout = 0,
        // Aborted, disabled or a failed wait.
        WaitAborted = 1,
        // Another thread is waiting already.
        WaitBusy = 2,
        // The waiter's item holds its answer.
        WaitDelivered = 3,
    };

    CResponseBuffer();
    virtual ~CResponseBuffer();
    CResponseBuffer(const CResponseBuffer&) = delete;
    CResponseBuffer& operator=(const CResponseBuffer&) = delete;

    void SetEnabled(bool enabled);
    bool IsEnabled();
    // Takes ownership of the item whatever the result. False for no item or
    // a disabled buffer (the item is deleted).
    bool AddResponse(RequestItem* item);
    // Waits (without dispatching messages) for an answer that matches the
    // item and copies it into the item. An answer kept already is taken at
    // once.
    LONG WaitForResponse(RequestItem& item, DWORD milliseconds);
    // Deletes the oldest kept answer with that invoke id (exact comparison).
    void RemoveResponse(const _bstr_t& invokeId);
    // Deletes every kept answer.
    void Clear();
    // Answers kept now.
    size_t GetCount();
    // Whether a thread is waiting now.
    bool IsWaiting();

private:
    bool TakeMatching(RequestItem& wanted);

    Threading::CEvent m_abortEvent;
    Threading::CCriticalSection m_lock;
    std::list<RequestItem*> m_responses;
    bool m_enabled;
    RequestItem* m_pending;
    Threading::CEvent m_responseEvent;
    HANDLE m_waitHandles[2];
};
