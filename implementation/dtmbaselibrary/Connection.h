// A connection made by one successful connect request. The requester's
// events sink is kept in the global interface table, so every thread that
// answers the requester fetches a pointer usable on that thread; the
// response worker keeps its own pointer once it has sent the connect
// response (Optimize) and drops it when the connection closes.
#pragma once

#include "IConnection.h"

#include <atomic>
#include <map>
#include <string>

class CConnection : public IConnection {
public:
    // Count 1, no sink, empty reference.
    CConnection();

    LONG AddRef() override;
    LONG Release() override;

    CComPtr<IFdtCommunicationEvents> GetEventSink() override;
    _bstr_t GetCommunicationReference() override;
    void SetProperty(const _bstr_t& name, const _bstr_t& value) override;
    _bstr_t GetProperty(const _bstr_t& name) override;

    void Optimize() override;
    void EndOptimization() override;

    // Registers the sink for every thread (CBaseException 548 when the table
    // refuses it) and gives the connection a new communication reference.
    // A second call starts over with a new reference.
    void Initialize(IFdtCommunicationEvents* sink);
    // Revokes the sink, forgets the properties and the kept pointer.
    void Cleanup();

private:
    ~CConnection() override;

    DWORD m_cookie;
    _bstr_t m_reference;
    std::map<std::wstring, std::wstring> m_properties;
    IFdtCommunicationEvents* m_cachedSink;
    DWORD m_optimizingThread;
    std::atomic<LONG> m_refCount;
};
