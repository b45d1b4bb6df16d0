// Proxies: how an interface pointer of a single-threaded apartment is used
// from another thread.
//
// A Stub holds the object's pointer for its home apartment (one reference,
// released on the home thread). A proxy for an interface forwards each call
// to the home thread (CallInApartment) and waits; it keeps the stub, and so
// the object, alive. Interface pointers passed in to such a call are wrapped
// for the caller's apartment in turn, and interface pointers returned
// through Itf** parameters are wrapped for the home apartment, when proxies
// are declared for their interfaces (other pointers and VARIANTs pass as
// they are).
//
// Declaring a proxy, one line per method:
//
//     class CounterProxy : public platform::ApartmentProxy<ICounter> {
//     public:
//         using ApartmentProxy::ApartmentProxy;
//         ZEL_PROXY_METHOD(Add, (LONG delta, LONG* total), (delta, total))
//     };
//     ZEL_REGISTER_PROXY(ICounter, CounterProxy);   // in one source file
//
// A dual interface adds ZEL_PROXY_DISPATCH_METHODS() for the four IDispatch
// methods. Proxies are found by interface id; a pointer whose interface has
// none is handed across directly, with a one-time warning on stderr.
#pragma once

#include "platform/base/export.h"

#include "platform/com/unknown.h"
#include "platform/kernel/apartment.h"

#include <atomic>
#include <memory>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace platform {

class Stub {
public:
    // Takes over one reference of itf, an interface pointer of iid that lives
    // in home (null: free-threaded).
    Stub(IUnknown* itf, REFIID iid, std::shared_ptr<Apartment> home);
    ~Stub();
    Stub(const Stub&) = delete;
    Stub& operator=(const Stub&) = delete;

    IUnknown* Target() const { return m_itf; }
    const IID& Iid() const { return m_iid; }
    const std::shared_ptr<Apartment>& Home() const { return m_home; }
    // Hands the reference to the caller; the stub then holds nothing.
    IUnknown* Detach();

private:
    IUnknown* m_itf;
    IID m_iid;
    std::shared_ptr<Apartment> m_home;
};

// A stub for an interface of an object of the calling thread's apartment
// (one of our proxies shares its stub instead).
HRESULT MarshalInterface(IUnknown* unknown, REFIID riid, std::shared_ptr<Stub>& stub);
// The stub's object as riid for the calling thread: the pointer itself in
// its home apartment (or when it is free-threaded), else a proxy.
ZEL_PLATFORM_API HRESULT UnmarshalInterface(const std::shared_ptr<Stub>& stub, REFIID riid, void** ppv);

// Makes a proxy with one reference, returned as its interface's pointer.
using ProxyFactory = IUnknown* (*)(std::shared_ptr<Stub> stub);
ZEL_PLATFORM_API void RegisterProxyFactory(REFIID iid, ProxyFactory factory);
ProxyFactory FindProxyFactory(REFIID iid);

// Answered by every proxy (with the ProxyBase), so a proxy is not wrapped
// again.
inline constexpr IID kProxyMarkerIid = MakeGuid("5A6E0C31-9B7D-4E2F-A1C4-3D8B7F60E912");

namespace detail {

template <class T, class = void>
struct IsComplete : std::false_type {};
template <class T>
struct IsComplete<T, std::void_t<decltype(sizeof(T))>> : std::true_type {};

template <class P>
constexpr bool IsInterfacePointer()
{
    if constexpr (std::is_pointer_v<P>) {
        using T = std::remove_pointer_t<P>;
        if constexpr (std::is_class_v<T> && !std::is_const_v<T> && IsComplete<T>::value)
            return std::is_base_of_v<IUnknown, T>;
    }
    return false;
}

template <class M>
struct MethodTraits;
template <class B, class R, class... P>
struct MethodTraits<R (B::*)(P...)> {
    using Result = R;
};
template <class M>
using ResultOf = typename MethodTraits<M>::Result;

// An interface pointer of the calling thread's apartment, wrapped for use
// from another one; null when it needs no wrapping (a proxy already) or has
// no proxy.
IUnknown* WrapForOtherApartment(IUnknown* itf, REFIID iid, const std::shared_ptr<Apartment>& home);
// An interface pointer (one reference) living in home, as a proxy when one
// is declared; else itself.
IUnknown* WrapResult(IUnknown* itf, REFIID iid, const std::shared_ptr<Apartment>& home);

} // namespace detail

class ProxyBase {
public:
    explicit ProxyBase(std::shared_ptr<Stub> stub) : m_stub(std::move(stub)) {}
    virtual ~ProxyBase() = default;
    const std::shared_ptr<Stub>& GetStub() const { return m_stub; }

protected:
    HRESULT QueryOther(REFIID riid, void** ppv) const { return UnmarshalInterface(m_stub, riid, ppv); }

    std::atomic<ULONG> m_refs{1};
    std::shared_ptr<Stub> m_stub;
};

template <class Itf>
class ApartmentProxy : public Itf, public ProxyBase {
public:
    using Interface = Itf;

    explicit ApartmentProxy(std::shared_ptr<Stub> stub) : ProxyBase(std::move(stub)) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv)
            return E_POINTER;
        *ppv = nullptr;
        if (riid == uuidof<IUnknown>() || riid == uuidof<Itf>())
            *ppv = static_cast<Itf*>(this);
        else if (riid == kProxyMarkerIid)
            *ppv = static_cast<ProxyBase*>(this);
        else
            return QueryOther(riid, ppv);
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_refs; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        ULONG left = --m_refs;
        if (left == 0)
            delete this;
        return left;
    }

protected:
    // A callable that forwards its arguments to method on the home thread.
    template <class B, class R, class... P>
    auto Call(R (STDMETHODCALLTYPE B::*method)(P...))
    {
        return [this, method](P... args) -> R { return this->template Forward<B, R, P...>(method, args...); };
    }

private:
    template <class P>
    static P MarshalIn(P arg, const std::shared_ptr<Apartment>& caller, std::vector<IUnknown*>& wrapped)
    {
        if constexpr (detail::IsInterfacePointer<P>()) {
            using T = std::remove_pointer_t<P>;
            if (arg && caller) {
                if (IUnknown* proxy = detail::WrapForOtherApartment(arg, uuidof<T>(), caller)) {
                    wrapped.push_back(proxy);
                    return static_cast<P>(proxy);
                }
            }
        }
        return arg;
    }

    template <class P>
    static void WrapOut(P arg, const std::shared_ptr<Apartment>& home)
    {
        if constexpr (std::is_pointer_v<P> && detail::IsInterfacePointer<std::remove_pointer_t<P>>()) {
            using T = std::remove_pointer_t<std::remove_pointer_t<P>>;
            if (arg && *arg)
                *arg = static_cast<T*>(detail::WrapResult(*arg, uuidof<T>(), home));
        }
    }

    template <class B, class R, class... P>
    R Forward(R (STDMETHODCALLTYPE B::*method)(P...), P... args)
    {
        static_assert(std::is_base_of_v<B, Itf>, "the method must belong to the proxied interface");
        const auto& home = m_stub->Home();
        B* target = static_cast<B*>(reinterpret_cast<Itf*>(m_stub->Target()));
        if (!home || IsCurrentApartment(home))
            return (target->*method)(args...);
        std::vector<IUnknown*> wrapped;
        std::tuple<P...> in{MarshalIn<P>(args, CurrentApartment(), wrapped)...};
        auto invoke = [&] { return std::apply([&](P... a) { return (target->*method)(a...); }, in); };
        auto wrapOut = [&] { std::apply([&](P... a) { (WrapOut<P>(a, home), ...); }, in); };
        HRESULT hr;
        if constexpr (std::is_void_v<R>) {
            hr = CallInApartment(home, [&] {
                invoke();
                wrapOut();
            });
            for (IUnknown* p : wrapped)
                p->Release();
            return;
        } else {
            R result{};
            hr = CallInApartment(home, [&] {
                result = invoke();
                wrapOut();
            });
            for (IUnknown* p : wrapped)
                p->Release();
            if (FAILED(hr)) {
                if constexpr (std::is_same_v<R, HRESULT>)
                    return hr;
                else
                    return R{};
            }
            return result;
        }
    }
};

} // namespace platform

#define ZEL_PROXY_METHOD(name, params, args)                                                               \
    ::platform::detail::ResultOf<decltype(&Interface::name)> STDMETHODCALLTYPE name params override        \
    {                                                                                                      \
        return this->Call(&Interface::name) args;                                                          \
    }

#define ZEL_PROXY_DISPATCH_METHODS()                                                                                     \
    ZEL_PROXY_METHOD(GetTypeInfoCount, (UINT * pctinfo), (pctinfo))                                                      \
    ZEL_PROXY_METHOD(GetTypeInfo, (UINT iTInfo, LCID lcid, ITypeInfo * *ppTInfo), (iTInfo, lcid, ppTInfo))               \
    ZEL_PROXY_METHOD(GetIDsOfNames, (REFIID riid, LPOLESTR * rgszNames, UINT cNames, LCID lcid, DISPID * rgDispId),       \
                     (riid, rgszNames, cNames, lcid, rgDispId))                                                          \
    ZEL_PROXY_METHOD(Invoke,                                                                                             \
                     (DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags, DISPPARAMS * pDispParams, VARIANT * pVarResult, \
                      EXCEPINFO * pExcepInfo, UINT * puArgErr),                                                          \
                     (dispIdMember, riid, lcid, wFlags, pDispParams, pVarResult, pExcepInfo, puArgErr))

#define ZEL_PROXY_CONCAT_(a, b) a##b
#define ZEL_PROXY_CONCAT(a, b) ZEL_PROXY_CONCAT_(a, b)

// Registers ProxyClass as the proxy of Itf when the module loads.
#define ZEL_REGISTER_PROXY(Itf, ProxyClass)                                                                    \
    static const bool ZEL_PROXY_CONCAT(zelProxyRegistered_, __LINE__) = (::platform::RegisterProxyFactory(    \
        uuidof<Itf>(), [](std::shared_ptr<::platform::Stub> stub) -> IUnknown* {                               \
            return static_cast<Itf*>(new ProxyClass(std::move(stub)));                                         \
        }), true)
