#include "Connection.h"

#include "BaseException.h"
#include "IdGenerator.h"

#include "platform/com/activation.h"
#include "platform/kernel/git.h"
#include "platform/kernel/thread.h"

namespace {

CComPtr<IGlobalInterfaceTable> InterfaceTable()
{
    CComPtr<IGlobalInterfaceTable> table;
    CoCreateInstance(CLSID_StdGlobalInterfaceTable, nullptr, CLSCTX_INPROC_SERVER, uuidof<IGlobalInterfaceTable>(),
                     reinterpret_cast<void**>(&table.p));
    return table;
}

} // namespace

CConnection::CConnection() : m_cookie(0), m_reference(L""), m_cachedSink(nullptr), m_optimizingThread(0), m_refCount(1) {}

CConnection::~CConnection() = default;

LONG CConnection::AddRef() { return ++m_refCount; }

LONG CConnection::Release()
{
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
    CComPtr<IGlobalInterfaceTable> table = InterfaceTable();
    DWORD cookie = 0;
    if (!table || FAILED(table->RegisterInterfaceInGlobal(sink, uuidof<IFdtCommunicationEvents>(), &cookie)) || cookie == 0)
        throw CBaseException(FormatLocation(L"CConnection::Initialize", L"Connection", __LINE__), 548, L"");
    m_cookie = cookie;
    m_reference = CIdGenerator().CreateGuidString();
}

void CConnection::Cleanup()
{
    if (m_cookie != 0) {
        if (CComPtr<IGlobalInterfaceTable> table = InterfaceTable())
            table->RevokeInterfaceFromGlobal(m_cookie);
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
    CComPtr<IGlobalInterfaceTable> table = InterfaceTable();
    CComPtr<IUnknown> fetched;
    if (!table ||
        FAILED(table->GetInterfaceFromGlobal(m_cookie, uuidof<IFdtCommunicationEvents>(), reinterpret_cast<void**>(&fetched.p))) ||
        !fetched)
        return sink;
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
    m_cachedSink = nullptr;
    m_optimizingThread = 0;
    try {
        if (cached)
            cached->Release();
    } catch (...) {
        // The requester may be gone; the pointer is dropped all the same.
    }
}
