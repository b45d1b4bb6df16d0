/*
 * Carries interface pointers between threads in two ways, both resting on a Stub made by
 * MarshalInterface and turned back into a pointer by UnmarshalInterface. The table keeps stubs
 * under cookies, to be fetched any number of times until revoked, and caches a proxy for each
 * entry. The stream functions wrap one stub in a reference-counted packet instead, which the fetch
 * releases. The table's mutex covers only its map and cookie counter, not the marshalling calls.
 */
#include "platform/kernel/git.h"

#include "platform/com/activation.h"
#include "platform/kernel/proxy.h"

#include <atomic>
#include <mutex>
#include <unordered_map>

namespace platform {
namespace {

class GlobalInterfaceTable final : public IGlobalInterfaceTable {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv)
            return E_POINTER;
        if (riid == uuidof<IUnknown>() || riid == uuidof<IGlobalInterfaceTable>()) {
            *ppv = static_cast<IGlobalInterfaceTable*>(this);
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    // One object for the process's lifetime.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }

    HRESULT STDMETHODCALLTYPE RegisterInterfaceInGlobal(IUnknown* pUnk, REFIID riid, DWORD* pdwCookie) override
    {
        if (!pdwCookie)
            return E_INVALIDARG;
        *pdwCookie = 0;
        std::shared_ptr<Stub> stub;
        HRESULT hr = MarshalInterface(pUnk, riid, stub);
        if (FAILED(hr))
            return hr;
        std::lock_guard<std::mutex> guard(m_lock);
        // Counts up from 0x100, so the first two registrations get 0x100 and 0x101. A failed
        // marshalling returned earlier and uses up no number.
        DWORD cookie = m_next++;
        m_entries.emplace(cookie, Entry{std::move(stub), nullptr});
        *pdwCookie = cookie;
        return S_OK;
    }

    // The entry is moved out of the map first, so that the proxy and the stub are let go without
    // m_lock. The mutex is not recursive: a release that led back into the table would otherwise
    // deadlock.
    HRESULT STDMETHODCALLTYPE RevokeInterfaceFromGlobal(DWORD dwCookie) override
    {
        Entry entry; // released after the lock
        {
            std::lock_guard<std::mutex> guard(m_lock);
            auto it = m_entries.find(dwCookie);
            if (it == m_entries.end())
                return E_INVALIDARG;
            entry = std::move(it->second);
            m_entries.erase(it);
        }
        // Gives up only the entry's own reference; callers who fetched the proxy hold theirs.
        if (entry.proxy)
            entry.proxy->Release();
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE GetInterfaceFromGlobal(DWORD dwCookie, REFIID riid, void** ppv) override
    {
        if (!ppv)
            return E_INVALIDARG;
        *ppv = nullptr;
        std::shared_ptr<Stub> stub;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            auto it = m_entries.find(dwCookie);
            if (it == m_entries.end())
                return E_INVALIDARG;
            // The cached proxy answers only for the interface it was registered as, and only
            // outside the home apartment. Other fetches go through UnmarshalInterface.
            if (it->second.proxy && riid == it->second.stub->Iid() && !IsCurrentApartment(it->second.stub->Home())) {
                it->second.proxy->AddRef();
                *ppv = it->second.proxy;
                return S_OK;
            }
            // The copied shared pointer keeps the stub alive after the lock is dropped, even if
            // another thread revokes the cookie meanwhile.
            stub = it->second.stub;
        }
        HRESULT hr = UnmarshalInterface(stub, riid, ppv);
        if (FAILED(hr) || riid != stub->Iid() || !stub->Home() || IsCurrentApartment(stub->Home()))
            return hr;
        // A proxy serves every thread outside the home apartment: the entry
        // keeps the first one made for those who fetch the pointer again.
        IUnknown* proxy = static_cast<IUnknown*>(*ppv);
        std::lock_guard<std::mutex> guard(m_lock);
        // Looked up again because the lock was free during unmarshalling: the entry may be revoked
        // by now, or another thread may have stored its proxy first. In both cases the caller
        // still gets the proxy made here, just uncached.
        auto it = m_entries.find(dwCookie);
        if (it != m_entries.end() && !it->second.proxy) {
            // A second reference: one goes to the caller, this one belongs to the entry until it
            // is revoked.
            proxy->AddRef();
            it->second.proxy = proxy;
        }
        return hr;
    }

private:
    struct Entry {
        std::shared_ptr<Stub> stub;
        IUnknown* proxy = nullptr; // one reference, for fetches outside the home apartment
    };

    std::mutex m_lock;
    std::unordered_map<DWORD, Entry> m_entries;
    DWORD m_next = 0x100;
};

GlobalInterfaceTable& Table()
{
    // Created on first use and never deleted, so pointers to it stay valid even while static
    // objects are destroyed at exit.
    static GlobalInterfaceTable* table = new GlobalInterfaceTable;
    return *table;
}

HRESULT CreateTable(IUnknown* outer, REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    if (outer)
        return CLASS_E_NOAGGREGATION;
    return Table().QueryInterface(riid, ppv);
}

// Runs during static initialization; the comma expression yields the bool that the variable needs.
const bool registered = (RegisterBuiltinClass(CLSID_StdGlobalInterfaceTable, nullptr, &CreateTable), true);

// What CoMarshalInterThreadInterfaceInStream hands out.
DEFINE_GUID_CONST(kMarshalPacketIid, "C3F1D7A2-64B8-4E5C-9A0F-2B7E81D4C655");

class MarshalPacket final : public IUnknown {
public:
    explicit MarshalPacket(std::shared_ptr<Stub> stub) : stub(std::move(stub)) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv)
            return E_POINTER;
        if (riid == uuidof<IUnknown>() || riid == kMarshalPacketIid) {
            *ppv = this;
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_refs; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        // Kept in a local because the member is gone after the delete.
        ULONG left = --m_refs;
        if (left == 0)
            delete this;
        return left;
    }

    std::shared_ptr<Stub> stub;

private:
    std::atomic<ULONG> m_refs{1};
};

} // namespace
} // namespace platform

// Every interface begins with IUnknown's three methods, so the packet is
// handed out and taken back through the IStream pointer type.
HRESULT CoMarshalInterThreadInterfaceInStream(REFIID riid, IUnknown* pUnk, IStream** ppStm)
{
    if (!ppStm)
        return E_INVALIDARG;
    *ppStm = nullptr;
    std::shared_ptr<platform::Stub> stub;
    HRESULT hr = platform::MarshalInterface(pUnk, riid, stub);
    if (FAILED(hr))
        return hr;
    // Converted to IUnknown* first, since the cast to IStream* adjusts nothing: the fetch casts
    // back to this same type.
    IUnknown* packet = new platform::MarshalPacket(std::move(stub));
    *ppStm = reinterpret_cast<IStream*>(packet);
    return S_OK;
}

HRESULT CoGetInterfaceAndReleaseStream(IStream* pStm, REFIID iid, void** ppv)
{
    if (!ppv)
        return E_INVALIDARG;
    *ppv = nullptr;
    if (!pStm)
        return E_INVALIDARG;
    auto* stream = reinterpret_cast<IUnknown*>(pStm);
    void* packet = nullptr;
    // The private IID tells a packet from any other stream; the casts to MarshalPacket below rely
    // on this success.
    HRESULT hr = stream->QueryInterface(platform::kMarshalPacketIid, &packet);
    if (SUCCEEDED(hr)) {
        hr = platform::UnmarshalInterface(static_cast<platform::MarshalPacket*>(packet)->stub, iid, ppv);
        static_cast<platform::MarshalPacket*>(packet)->Release();
    } else {
        hr = E_INVALIDARG;
    }
    // Gives up the caller's reference. For a packet nobody else has referenced, the count goes
    // from 1 to 2 in QueryInterface, to 1 at the Release above and to 0 here, which deletes it.
    stream->Release();
    return hr;
}
