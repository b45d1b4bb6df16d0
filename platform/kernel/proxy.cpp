/*
 * Carries interface pointers between COM apartments. MarshalInterface puts a pointer and its home
 * apartment into a Stub; UnmarshalInterface turns the stub into the object's own pointer at home,
 * or elsewhere into a proxy from the factory registered for the interface. The stub owns one
 * reference to the object. Pointers that are already proxies are recognised by a marker interface
 * and share their stub, so proxies are not stacked. Without a factory the direct pointer is used,
 * after a warning.
 */
#include "platform/kernel/proxy.h"

#include <cstdio>
#include <map>
#include <mutex>
#include <set>

namespace platform {
namespace {

struct ProxyTable {
    std::mutex lock;
    std::map<IID, ProxyFactory> factories;
    std::set<IID> warned;
};

ProxyTable& Proxies()
{
    // Built on first use, so a registration made during static initialisation finds it whatever
    // the order.
    static ProxyTable* table = new ProxyTable;
    return *table;
}

void WarnNoProxy(REFIID iid)
{
    auto& t = Proxies();
    {
        std::lock_guard<std::mutex> guard(t.lock);
        // insert reports false for an id already in the set, so each interface is warned about
        // once.
        if (!t.warned.insert(iid).second)
            return;
    }
    std::fprintf(stderr, "no proxy declared for interface %ls: its pointer is used directly from another apartment\n",
                 GuidToString(iid).c_str());
}

// Our proxy behind an interface pointer, with one reference taken; or null.
ProxyBase* AsProxy(IUnknown* unknown)
{
    void* marker = nullptr;
    if (FAILED(unknown->QueryInterface(kProxyMarkerIid, &marker)) || !marker)
        return nullptr;
    return static_cast<ProxyBase*>(marker);
}

// The generic proxies: IUnknown (identity, and the way to the object's other
// interfaces) and IDispatch.
class UnknownProxy : public ApartmentProxy<IUnknown> {
public:
    using ApartmentProxy::ApartmentProxy;
};

class DispatchProxy : public ApartmentProxy<IDispatch> {
public:
    using ApartmentProxy::ApartmentProxy;
    ZEL_PROXY_DISPATCH_METHODS()
};

} // namespace

ZEL_REGISTER_PROXY(IUnknown, UnknownProxy);
ZEL_REGISTER_PROXY(IDispatch, DispatchProxy);

Stub::Stub(IUnknown* itf, REFIID iid, std::shared_ptr<Apartment> home) : m_itf(itf), m_iid(iid), m_home(std::move(home)) {}

Stub::~Stub()
{
    IUnknown* itf = m_itf;
    if (!itf)
        return;
    // The last holder of the stub may be in any apartment, but the object is released in its own.
    // The lambda copies the raw pointer because the stub is gone by the time it runs.
    if (!m_home || IsCurrentApartment(m_home))
        itf->Release();
    else
        PostToApartment(m_home, [itf] { itf->Release(); });
}

IUnknown* Stub::Detach()
{
    IUnknown* itf = m_itf;
    // The reference now belongs to the caller, and the destructor finds nothing to release.
    m_itf = nullptr;
    return itf;
}

void RegisterProxyFactory(REFIID iid, ProxyFactory factory)
{
    auto& t = Proxies();
    std::lock_guard<std::mutex> guard(t.lock);
    t.factories[iid] = factory;
}

ProxyFactory FindProxyFactory(REFIID iid)
{
    auto& t = Proxies();
    std::lock_guard<std::mutex> guard(t.lock);
    auto it = t.factories.find(iid);
    return it == t.factories.end() ? nullptr : it->second;
}

HRESULT MarshalInterface(IUnknown* unknown, REFIID riid, std::shared_ptr<Stub>& stub)
{
    if (!unknown)
        return E_INVALIDARG;
    if (ProxyBase* proxy = AsProxy(unknown)) {
        // Our proxy: the object lives elsewhere; share its way home.
        std::shared_ptr<Stub> home = proxy->GetStub();
        // Drops the reference AsProxy took; the shared stub is all that is needed from it.
        unknown->Release();
        if (home->Iid() == riid) {
            stub = home;
            return S_OK;
        }
        void* other = nullptr;
        HRESULT hr = unknown->QueryInterface(riid, &other);
        if (FAILED(hr))
            return hr;
        auto* otherUnknown = static_cast<IUnknown*>(other);
        if (ProxyBase* otherProxy = AsProxy(otherUnknown)) {
            stub = otherProxy->GetStub();
            // Two references go: the marker's and the one from QueryInterface. In the other branch
            // the new stub takes over the latter.
            otherUnknown->Release();
            otherUnknown->Release();
        } else {
            stub = std::make_shared<Stub>(otherUnknown, riid, home->Home());
        }
        return S_OK;
    }
    void* itf = nullptr;
    HRESULT hr = unknown->QueryInterface(riid, &itf);
    if (FAILED(hr))
        return hr;
    // The current apartment is recorded as home, so a direct pointer must be marshalled in the
    // apartment it belongs to.
    stub = std::make_shared<Stub>(static_cast<IUnknown*>(itf), riid, CurrentApartment());
    return S_OK;
}

HRESULT UnmarshalInterface(const std::shared_ptr<Stub>& stub, REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    if (!stub || !stub->Target())
        return E_INVALIDARG;
    const auto& home = stub->Home();
    if (!home || IsCurrentApartment(home))
        return stub->Target()->QueryInterface(riid, ppv);
    if (riid == stub->Iid() || riid == uuidof<IUnknown>()) {
        if (ProxyFactory factory = FindProxyFactory(riid)) {
            *ppv = factory(stub);
            return *ppv ? S_OK : E_OUTOFMEMORY;
        }
        WarnNoProxy(riid);
        return stub->Target()->QueryInterface(riid, ppv);
    }
    // Another interface of the object: asked for on its own thread.
    IUnknown* result = nullptr;
    // Kept apart from hr, which tells whether the call reached the home apartment, not whether the
    // object has the interface.
    HRESULT queried = E_NOINTERFACE;
    HRESULT hr = CallInApartment(home, [&] {
        void* raw = nullptr;
        queried = stub->Target()->QueryInterface(riid, &raw);
        if (SUCCEEDED(queried) && raw)
            result = detail::WrapResult(static_cast<IUnknown*>(raw), riid, home);
    });
    if (FAILED(hr))
        return hr;
    if (!result)
        return FAILED(queried) ? queried : E_NOINTERFACE;
    *ppv = result;
    return S_OK;
}

namespace detail {

// Null means that no wrapper was made. The caller's own reference to itf is kept in either case.
IUnknown* WrapForOtherApartment(IUnknown* itf, REFIID iid, const std::shared_ptr<Apartment>& home)
{
    if (AsProxy(itf)) {
        itf->Release();
        return nullptr;
    }
    ProxyFactory factory = FindProxyFactory(iid);
    if (!factory) {
        WarnNoProxy(iid);
        return nullptr;
    }
    // For the stub, which releases one reference when it ends.
    itf->AddRef();
    return factory(std::make_shared<Stub>(itf, iid, home));
}

// Unlike WrapForOtherApartment, this uses up the caller's reference: it passes to the stub or
// comes back with the returned pointer.
IUnknown* WrapResult(IUnknown* itf, REFIID iid, const std::shared_ptr<Apartment>& home)
{
    if (AsProxy(itf)) {
        itf->Release(); // the marker's reference; the pointer is already fit for any thread
        return itf;
    }
    auto stub = std::make_shared<Stub>(itf, iid, home);
    if (ProxyFactory factory = FindProxyFactory(iid))
        return factory(std::move(stub));
    WarnNoProxy(iid);
    // Without Detach, the stub's destructor would release the reference that is being returned.
    return stub->Detach();
}

} // namespace detail
} // namespace platform
