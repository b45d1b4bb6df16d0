/*
 * Hands answers from a delivering thread to one waiting thread. AddResponse copies a matching
 * answer straight into the waiter's item or keeps it in a list, which WaitForResponse searches
 * before it waits. The lock guards the list, the enabled flag and the pending pointer, and is
 * released during the wait itself.
 */
#include "ResponseBuffer.h"

#include "AutoLock.h"

CResponseBuffer::CResponseBuffer()
    : m_abortEvent(true, false), m_enabled(true), m_pending(nullptr), m_responseEvent(true, false),
      m_waitHandles{m_abortEvent.GetHandle(), m_responseEvent.GetHandle()}
{
}

CResponseBuffer::~CResponseBuffer()
{
    for (RequestItem* item : m_responses)
        delete item;
}

void CResponseBuffer::SetEnabled(bool enabled)
{
    CAutoLock lock(m_lock);
    m_enabled = enabled;
    if (enabled)
        m_abortEvent.Reset();
    else
        m_abortEvent.Set();
}

bool CResponseBuffer::IsEnabled()
{
    CAutoLock lock(m_lock);
    return m_enabled;
}

bool CResponseBuffer::AddResponse(RequestItem* item)
{
    if (!item)
        return false;
    CAutoLock lock(m_lock);
    if (!m_enabled) {
        delete item;
        return false;
    }
    // The waiter's item is written under the lock, and clearing m_pending makes later answers go
    // to the list instead of overwriting this one.
    if (m_pending && item->Matches(*m_pending)) {
        item->CopyTo(*m_pending);
        m_pending = nullptr;
        m_responseEvent.Set();
        delete item;
        return true;
    }
    m_responses.push_back(item);
    return true;
}

bool CResponseBuffer::TakeMatching(RequestItem& wanted)
{
    for (auto it = m_responses.begin(); it != m_responses.end(); ++it) {
        if ((*it)->Matches(wanted)) {
            RequestItem* found = *it;
            m_responses.erase(it);
            found->CopyTo(wanted);
            delete found;
            return true;
        }
    }
    return false;
}

LONG CResponseBuffer::WaitForResponse(RequestItem& item, DWORD milliseconds)
{
    {
        // Search and registration share one lock, so an answer cannot slip in between them unseen.
        CAutoLock lock(m_lock);
        if (TakeMatching(item))
            return WaitDelivered;
        if (m_pending)
            return WaitBusy;
        m_pending = &item;
        m_responseEvent.Reset();
    }
    DWORD waited = WaitForMultipleObjects(2, m_waitHandles, FALSE, milliseconds);
    CAutoLock lock(m_lock);
    if (m_pending == &item)
        m_pending = nullptr;
    m_responseEvent.Reset();
    // Disabling wins over an answer delivered during the same wait.
    if (!m_enabled)
        return WaitAborted;
    switch (waited) {
    case WAIT_TIMEOUT:
        return WaitTimeout;
    // Index 1 is m_responseEvent, by the order in m_waitHandles.
    case WAIT_OBJECT_0 + 1:
        return WaitDelivered;
    default:
        return WaitAborted;
    }
}

void CResponseBuffer::RemoveResponse(const _bstr_t& invokeId)
{
    CAutoLock lock(m_lock);
    // Kind 3 leaves the invoke id as the sole criterion; an empty id would match any answer, hence
    // the length check below.
    RequestItem wanted(RequestItem::KindAny, invokeId, L"", false);
    for (auto it = m_responses.begin(); it != m_responses.end(); ++it) {
        if (invokeId.length() != 0 && (*it)->Matches(wanted)) {
            delete *it;
            m_responses.erase(it);
            return;
        }
    }
}

void CResponseBuffer::Clear()
{
    CAutoLock lock(m_lock);
    for (RequestItem* item : m_responses)
        delete item;
    m_responses.clear();
}

size_t CResponseBuffer::GetCount()
{
    CAutoLock lock(m_lock);
    return m_responses.size();
}

bool CResponseBuffer::IsWaiting()
{
    CAutoLock lock(m_lock);
    return m_pending != nullptr;
}
