/*
 * Keeps a requester's events sink as a cookie of the global interface table and fetches a pointer
 * through that cookie whenever the sink is asked for. Initialize has to run before GetEventSink
 * can return anything. Cleanup, run by the last Release and first thing in Initialize, takes the
 * object back to having no sink, while the reference text stays until the next Initialize.
 */
#include "Connection.h"

#include "BaseException.h"
#include "GIT.h"
#include "IdGenerator.h"

#include "platform/kernel/thread.h"

CConnection::CConnection() : m_cookie(0), m_reference(L""), m_cachedSink(nullptr), m_optimizingThread(0), m_refCount(1) {}

CConnection::~CConnection() = default;

LONG CConnection::AddRef() { return ++m_refCount; }

LONG CConnection::Release()
{
    // The new count is kept in a local because the members are gone once the object has deleted
    // itself.
    LONG count = --m_refCount;
    if (count == 0) {
        Cleanup();
        delete this;
    }
    return count;
}

void CConnection::Initialize(IFdtCommunicationEvents* sink)
{
    Cleanup();
    // Cleanup has already set the cookie to 0, so when registration throws, GetEventSink returns
    // null.
    m_cookie = CGIT::GetInstance().RegisterInterface(sink, uuidof<IFdtCommunicationEvents>());
    m_reference = CIdGenerator().CreateGuidString();
}

void CConnection::Cleanup()
{
    if (m_cookie != 0) {
        CGIT::GetInstance().RevokeInterface(m_cookie);
        m_cookie = 0;
    }
    m_properties.clear();
    EndOptimization();
}

CComPtr<IFdtCommunicationEvents> CConnection::GetEventSink()
{
    CComPtr<IFdtCommunicationEvents> sink;
    if (m_cookie == 0)
        return sink;
    CComPtr<IFdtCommunicationEvents> fetched = CGIT::GetInstance().GetInterface<IFdtCommunicationEvents>(m_cookie);
    if (!fetched)
        return sink;
    // A sink that lacks the interface counts as no sink; other failures are thrown as _com_error.
    HRESULT hr = fetched->QueryInterface(uuidof<IFdtCommunicationEvents>(), reinterpret_cast<void**>(&sink.p));
    if (hr == E_NOINTERFACE)
        return CComPtr<IFdtCommunicationEvents>();
    if (FAILED(hr))
        _com_issue_error(hr);
    return sink;
}

_bstr_t CConnection::GetCommunicationReference() { return m_reference; }

void CConnection::SetProperty(const _bstr_t& name, const _bstr_t& value) { m_properties[name.str()] = value.str(); }

_bstr_t CConnection::GetProperty(const _bstr_t& name)
{
    auto it = m_properties.find(name.str());
    return _bstr_t(it == m_properties.end() ? std::wstring() : it->second);
}

void CConnection::Optimize()
{
    CComPtr<IFdtCommunicationEvents> sink = GetEventSink();
    // Detach moves the fetched reference into m_cachedSink. If the pointer is unchanged, sink's
    // destructor releases the extra reference.
    if (sink.p != m_cachedSink) {
        IFdtCommunicationEvents* old = m_cachedSink;
        m_cachedSink = sink.Detach();
        if (old)
            old->Release();
    }
    m_optimizingThread = GetCurrentThreadId();
}

void CConnection::EndOptimization()
{
    if (!m_cachedSink && m_optimizingThread == 0)
        return;
    IFdtCommunicationEvents* cached = m_cachedSink;
    // Cleared before the release, so a nested call returns early and cannot release the pointer
    // twice.
    m_cachedSink = nullptr;
    m_optimizingThread = 0;
    try {
        if (cached)
            cached->Release();
    } catch (...) {
        // The requester may be gone; the pointer is dropped all the same.
    }
}
