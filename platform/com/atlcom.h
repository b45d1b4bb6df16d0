// COM objects the way the in-process servers write them: an object root
// with a thread model, an interface map, CComObject / CComAggObject around
// the class, creators and the class factory, CComCoClass.
//
//   class CThing : public CComObjectRootEx<CComSingleThreadModel>,
//                  public CComCoClass<CThing, &CLSID_Thing>,
//                  public IDispatchImpl<IThing> {
//   public:
//       DECLARE_REGISTRY_RESOURCEID(102)
//       BEGIN_COM_MAP(CThing)
//           COM_INTERFACE_ENTRY(IThing)
//           COM_INTERFACE_ENTRY(IDispatch)
//       END_COM_MAP()
//       HRESULT FinalConstruct();   // optional
//       void FinalRelease();        // optional
//   };
//   OBJECT_ENTRY_AUTO(CLSID_Thing, CThing)   // in the module's object map
//
// QueryInterface searches the map in its order; IUnknown is answered with
// the first entry, which must be a plain interface entry. Reference counts
// are atomic in both thread models (the models differ in their object
// lock). Creation runs FinalConstruct with the object's count raised, so the
// object may query itself there; when FinalConstruct fails the object is
// destroyed and the creation returns its result. Every live object holds a
// lock on its module (DllCanUnloadNow).
#pragma once

#include "platform/base/export.h"

#include "platform/com/atlmodule.h"
#include "platform/com/comptr.h"
#include "platform/com/typelib.h"

#include <atomic>
#include <climits>
#include <mutex>
#include <new>

// Thread models and critical sections ---------------------------------------

class CComFakeCriticalSection {
public:
    HRESULT Lock() { return S_OK; }
    HRESULT Unlock() { return S_OK; }
    HRESULT Init() { return S_OK; }
    HRESULT Term() { return S_OK; }
};

class CComAutoCriticalSection {
public:
    HRESULT Lock()
    {
        m_mutex.lock();
        return S_OK;
    }
    HRESULT Unlock()
    {
        m_mutex.unlock();
        return S_OK;
    }
    HRESULT Init() { return S_OK; }
    HRESULT Term() { return S_OK; }

private:
    std::recursive_mutex m_mutex;
};
using CComCriticalSection = CComAutoCriticalSection;

namespace platform {
// The models differ only in their critical section (counts are atomic in all).
template <class Section, class NoCS>
class ThreadModelBase {
public:
    static ULONG Increment(std::atomic<LONG>* p) { return static_cast<ULONG>(++*p); }
    static ULONG Decrement(std::atomic<LONG>* p) { return static_cast<ULONG>(--*p); }
    using AutoCriticalSection = Section;
    using CriticalSection = Section;
    using ThreadModelNoCS = NoCS;
};
} // namespace platform

class CComSingleThreadModel : public platform::ThreadModelBase<CComFakeCriticalSection, CComSingleThreadModel> {};
class CComMultiThreadModelNoCS : public platform::ThreadModelBase<CComFakeCriticalSection, CComMultiThreadModelNoCS> {};
class CComMultiThreadModel : public platform::ThreadModelBase<CComAutoCriticalSection, CComMultiThreadModelNoCS> {};

// Interface map ---------------------------------------------------------------

namespace platform {

using InterfaceMapFunc = HRESULT (*)(void* object, REFIID riid, void** ppv, DWORD_PTR dw);

struct InterfaceMapEntry {
    const IID* iid;                  // null: a blind function entry
    IUnknown* (*cast)(void* object); // plain entries
    InterfaceMapFunc func;           // function entries
    DWORD_PTR dw;
};

// Function entries: S_OK answers, S_FALSE goes on searching, a failure ends
// the search with that failure (blind entries go on after failures too).
ZEL_PLATFORM_API HRESULT QueryInterfaceMap(void* object, const InterfaceMapEntry* entries, REFIID riid, void** ppv);

} // namespace platform

#define BEGIN_COM_MAP(x)                                                                                   \
public:                                                                                                    \
    using _ComMapClass = x;                                                                                \
    ULONG STDMETHODCALLTYPE AddRef() override = 0;                                                         \
    ULONG STDMETHODCALLTYPE Release() override = 0;                                                        \
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void**) override = 0;                                 \
    template <class Q>                                                                                     \
    HRESULT QueryInterface(Q** pp)                                                                         \
    {                                                                                                      \
        return QueryInterface(::uuidof<Q>(), reinterpret_cast<void**>(pp));                                \
    }                                                                                                      \
    IUnknown* GetUnknown() { return _GetEntries()[0].cast(static_cast<void*>(this)); }                     \
    IUnknown* GetControllingUnknown() { return this->m_pOuterUnknown ? this->m_pOuterUnknown : GetUnknown(); } \
    HRESULT _InternalQueryInterface(REFIID iid, void** ppvObject)                                          \
    {                                                                                                      \
        return ::platform::QueryInterfaceMap(static_cast<void*>(this), _GetEntries(), iid, ppvObject);     \
    }                                                                                                      \
    static const ::platform::InterfaceMapEntry* _GetEntries()                                              \
    {                                                                                                      \
        static const ::platform::InterfaceMapEntry _entries[] = {

#define ZEL_COM_CAST_(I, Path) [](void* p) -> IUnknown* { return static_cast<I*>(Path(static_cast<_ComMapClass*>(p))); }
#define ZEL_COM_SELF_(p) (p)

#define COM_INTERFACE_ENTRY(I) {&::uuidof<I>(), ZEL_COM_CAST_(I, ZEL_COM_SELF_), nullptr, 0},
#define COM_INTERFACE_ENTRY_IID(iid, I) {&(iid), ZEL_COM_CAST_(I, ZEL_COM_SELF_), nullptr, 0},
#define COM_INTERFACE_ENTRY2(I, I2) \
    {&::uuidof<I>(), [](void* p) -> IUnknown* { return static_cast<I*>(static_cast<I2*>(static_cast<_ComMapClass*>(p))); }, nullptr, 0},
#define COM_INTERFACE_ENTRY2_IID(iid, I, I2) \
    {&(iid), [](void* p) -> IUnknown* { return static_cast<I*>(static_cast<I2*>(static_cast<_ComMapClass*>(p))); }, nullptr, 0},
// func: static HRESULT func(void* object, REFIID, void** ppv, DWORD_PTR dw);
// `object` is the _ComMapClass*.
#define COM_INTERFACE_ENTRY_FUNC(iid, dw, func) {&(iid), nullptr, func, dw},
#define COM_INTERFACE_ENTRY_FUNC_BLIND(dw, func) {nullptr, nullptr, func, dw},

#define END_COM_MAP()                  \
    {nullptr, nullptr, nullptr, 0}     \
    }                                  \
    ;                                  \
    return _entries;                   \
    }

#define DECLARE_PROTECT_FINAL_CONSTRUCT() // always protected here
#define DECLARE_GET_CONTROLLING_UNKNOWN() // always available here

// Object roots ----------------------------------------------------------------

class CComObjectRootBase {
public:
    HRESULT FinalConstruct() { return S_OK; }
    void FinalRelease() {}
    HRESULT _AtlInitialConstruct() { return S_OK; }
    void SetVoid(void*) {}
    void InternalFinalConstructAddRef() { ++m_dwRef; }
    void InternalFinalConstructRelease() { --m_dwRef; }
    static void WINAPI ObjectMain(bool) {}
    static const ::platform::CategoryMapEntry* GetCategoryMap() { return nullptr; }

    ULONG OuterAddRef() { return m_pOuterUnknown->AddRef(); }
    ULONG OuterRelease() { return m_pOuterUnknown->Release(); }
    HRESULT OuterQueryInterface(REFIID iid, void** ppvObject) { return m_pOuterUnknown->QueryInterface(iid, ppvObject); }

    std::atomic<LONG> m_dwRef{0};
    IUnknown* m_pOuterUnknown = nullptr; // the controlling unknown when aggregated
};

template <class ThreadModel>
class CComObjectRootEx : public CComObjectRootBase {
public:
    using _ThreadModel = ThreadModel;
    using _CritSec = typename ThreadModel::AutoCriticalSection;

    ULONG InternalAddRef() { return ThreadModel::Increment(&m_dwRef); }
    ULONG InternalRelease() { return ThreadModel::Decrement(&m_dwRef); }
    void Lock() { m_critsec.Lock(); }
    void Unlock() { m_critsec.Unlock(); }

    // Holds the object's lock for a scope.
    class ObjectLock {
    public:
        explicit ObjectLock(CComObjectRootEx* p) : m_p(p)
        {
            if (m_p)
                m_p->Lock();
        }
        ~ObjectLock()
        {
            if (m_p)
                m_p->Unlock();
        }
        ObjectLock(const ObjectLock&) = delete;
        ObjectLock& operator=(const ObjectLock&) = delete;

    private:
        CComObjectRootEx* m_p;
    };

private:
    _CritSec m_critsec;
};

using CComObjectRoot = CComObjectRootEx<CComSingleThreadModel>;

// Objects ----------------------------------------------------------------------

namespace platform {
inline void ModuleLock()
{
    if (_pAtlModule)
        _pAtlModule->Lock();
}
inline void ModuleUnlock()
{
    if (_pAtlModule)
        _pAtlModule->Unlock();
}
} // namespace platform

// A class with its IUnknown; holds a lock on the module while it lives.
template <class Base>
class CComObject : public Base {
public:
    using _BaseClass = Base;
    explicit CComObject(void* = nullptr) { ::platform::ModuleLock(); }
    virtual ~CComObject()
    {
        // Calls made while the object is torn down must not destroy it again.
        this->m_dwRef = -(0x7FFFFFFF / 2);
        this->FinalRelease();
        ::platform::ModuleUnlock();
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return this->InternalAddRef(); }
    ULONG STDMETHODCALLTYPE Release() override
    {
        ULONG l = this->InternalRelease();
        if (l == 0)
            delete this;
        return l;
    }
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** ppvObject) override { return this->_InternalQueryInterface(iid, ppvObject); }
    template <class Q>
    HRESULT QueryInterface(Q** pp)
    {
        return QueryInterface(::uuidof<Q>(), reinterpret_cast<void**>(pp));
    }

    // A new object with a reference count of 0 (the caller adds the first
    // reference); null and the failure when FinalConstruct fails.
    static HRESULT WINAPI CreateInstance(CComObject<Base>** pp);
};

// As CComObject, without the module lock (class factories).
template <class Base>
class CComObjectNoLock : public Base {
public:
    using _BaseClass = Base;
    explicit CComObjectNoLock(void* = nullptr) {}
    virtual ~CComObjectNoLock()
    {
        this->m_dwRef = -(0x7FFFFFFF / 2);
        this->FinalRelease();
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return this->InternalAddRef(); }
    ULONG STDMETHODCALLTYPE Release() override
    {
        ULONG l = this->InternalRelease();
        if (l == 0)
            delete this;
        return l;
    }
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** ppvObject) override { return this->_InternalQueryInterface(iid, ppvObject); }
};

// The class inside an aggregate: its IUnknown is the outer object's.
template <class Base>
class CComContainedObject : public Base {
public:
    using _BaseClass = Base;
    explicit CComContainedObject(void* pv) { this->m_pOuterUnknown = static_cast<IUnknown*>(pv); }
    ULONG STDMETHODCALLTYPE AddRef() override { return this->OuterAddRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return this->OuterRelease(); }
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** ppvObject) override { return this->OuterQueryInterface(iid, ppvObject); }
    template <class Q>
    HRESULT QueryInterface(Q** pp)
    {
        return QueryInterface(::uuidof<Q>(), reinterpret_cast<void**>(pp));
    }
};

// The object created for an outer object: its own IUnknown is the inner,
// non-delegating one; the class's interfaces delegate to the outer object.
template <class contained>
class CComAggObject : public IUnknown, public CComObjectRootEx<typename contained::_ThreadModel::ThreadModelNoCS> {
public:
    explicit CComAggObject(void* pv) : m_contained(pv) { ::platform::ModuleLock(); }
    virtual ~CComAggObject()
    {
        this->m_dwRef = -(0x7FFFFFFF / 2);
        FinalRelease();
        ::platform::ModuleUnlock();
    }
    HRESULT _AtlInitialConstruct() { return m_contained._AtlInitialConstruct(); }
    HRESULT FinalConstruct() { return m_contained.FinalConstruct(); }
    void FinalRelease() { m_contained.FinalRelease(); }

    ULONG STDMETHODCALLTYPE AddRef() override { return this->InternalAddRef(); }
    ULONG STDMETHODCALLTYPE Release() override
    {
        ULONG l = this->InternalRelease();
        if (l == 0)
            delete this;
        return l;
    }
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** ppvObject) override
    {
        if (!ppvObject)
            return E_POINTER;
        *ppvObject = nullptr;
        if (iid == uuidof<IUnknown>()) {
            *ppvObject = static_cast<IUnknown*>(this);
            AddRef();
            return S_OK;
        }
        return m_contained._InternalQueryInterface(iid, ppvObject);
    }
    template <class Q>
    HRESULT QueryInterface(Q** pp)
    {
        return QueryInterface(::uuidof<Q>(), reinterpret_cast<void**>(pp));
    }

    static HRESULT WINAPI CreateInstance(LPUNKNOWN pUnkOuter, CComAggObject<contained>** pp);

    CComContainedObject<contained> m_contained;
};

// Creators ----------------------------------------------------------------------

namespace platform {
// A new object of class T, built from pv, with FinalConstruct run while its
// count is raised; destroyed again when construction fails. The count is 0
// on success.
template <class T>
HRESULT NewConstructed(void* pv, T*& out)
{
    out = nullptr;
    T* p = new (std::nothrow) T(pv);
    if (!p)
        return E_OUTOFMEMORY;
    p->SetVoid(pv);
    p->InternalFinalConstructAddRef();
    HRESULT hr = p->_AtlInitialConstruct();
    if (SUCCEEDED(hr))
        hr = p->FinalConstruct();
    p->InternalFinalConstructRelease();
    if (FAILED(hr)) {
        delete p;
        return hr;
    }
    out = p;
    return hr;
}
} // namespace platform

template <class T1>
class CComCreator {
public:
    // pv is the outer unknown (or the creator function for class factories).
    static HRESULT WINAPI CreateInstance(void* pv, REFIID riid, LPVOID* ppv)
    {
        if (!ppv)
            return E_POINTER;
        *ppv = nullptr;
        T1* p = nullptr;
        HRESULT hr = ::platform::NewConstructed(pv, p);
        if (SUCCEEDED(hr))
            hr = p->QueryInterface(riid, ppv);
        if (FAILED(hr))
            delete p;
        return hr;
    }
};

template <HRESULT hr>
class CComFailCreator {
public:
    static HRESULT WINAPI CreateInstance(void*, REFIID, LPVOID* ppv)
    {
        if (!ppv)
            return E_POINTER;
        *ppv = nullptr;
        return hr;
    }
};

// T1 for a plain object, T2 when an outer unknown is given.
template <class T1, class T2>
class CComCreator2 {
public:
    static HRESULT WINAPI CreateInstance(void* pv, REFIID riid, LPVOID* ppv)
    {
        return pv ? T2::CreateInstance(pv, riid, ppv) : T1::CreateInstance(pv, riid, ppv);
    }
};

template <class Base>
HRESULT WINAPI CComObject<Base>::CreateInstance(CComObject<Base>** pp)
{
    if (!pp)
        return E_POINTER;
    return ::platform::NewConstructed(nullptr, *pp);
}

template <class contained>
HRESULT WINAPI CComAggObject<contained>::CreateInstance(LPUNKNOWN pUnkOuter, CComAggObject<contained>** pp)
{
    if (!pp)
        return E_POINTER;
    *pp = nullptr;
    if (!pUnkOuter)
        return CLASS_E_NOAGGREGATION;
    return ::platform::NewConstructed(pUnkOuter, *pp);
}

#define DECLARE_AGGREGATABLE(x) \
public:                         \
    using _CreatorClass = CComCreator2<CComCreator<CComObject<x>>, CComCreator<CComAggObject<x>>>;
#define DECLARE_NOT_AGGREGATABLE(x) \
public:                             \
    using _CreatorClass = CComCreator2<CComCreator<CComObject<x>>, CComFailCreator<CLASS_E_NOAGGREGATION>>;
#define DECLARE_ONLY_AGGREGATABLE(x) \
public:                              \
    using _CreatorClass = CComCreator2<CComFailCreator<E_FAIL>, CComCreator<CComAggObject<x>>>;

// Class factory ----------------------------------------------------------------

class CComClassFactory : public IClassFactory, public CComObjectRootEx<CComMultiThreadModel> {
public:
    BEGIN_COM_MAP(CComClassFactory)
        COM_INTERFACE_ENTRY(IClassFactory)
    END_COM_MAP()

    using CreateFn = HRESULT(WINAPI*)(void* pv, REFIID riid, LPVOID* ppv);

    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppvObj) override
    {
        if (!ppvObj)
            return E_POINTER;
        *ppvObj = nullptr;
        // An aggregated object is only ever handed out as its inner IUnknown.
        if (pUnkOuter && riid != uuidof<IUnknown>())
            return CLASS_E_NOAGGREGATION;
        return m_pfnCreateInstance(pUnkOuter, riid, ppvObj);
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL fLock) override
    {
        if (fLock)
            ::platform::ModuleLock();
        else
            ::platform::ModuleUnlock();
        return S_OK;
    }
    void SetVoid(void* pv) { m_pfnCreateInstance = reinterpret_cast<CreateFn>(pv); }

private:
    CreateFn m_pfnCreateInstance = nullptr;
};

#define DECLARE_CLASSFACTORY() \
public:                        \
    using _ClassFactoryCreatorClass = CComCreator<CComObjectNoLock<CComClassFactory>>;

// Co-class ----------------------------------------------------------------------

namespace platform {
// Publishes an error object (source: the class's ProgID) in the thread's
// slot and returns hr (DISP_E_EXCEPTION for 0).
ZEL_PLATFORM_API HRESULT ReportError(REFCLSID clsid, LPCOLESTR description, REFIID iid, HRESULT hr);
} // namespace platform

template <class T, const CLSID* pclsid = &CLSID_NULL>
class CComCoClass {
public:
    DECLARE_CLASSFACTORY()
    DECLARE_AGGREGATABLE(T)

    static const CLSID& WINAPI GetObjectCLSID() { return *pclsid; }

    static HRESULT WINAPI Error(LPCOLESTR lpszDesc, const IID& iid = GUID_NULL, HRESULT hRes = 0)
    {
        return ::platform::ReportError(GetObjectCLSID(), lpszDesc, iid, hRes);
    }

    // A new object of the class, asked for interface Q.
    template <class Q>
    static HRESULT CreateInstance(IUnknown* punkOuter, Q** pp)
    {
        return T::_CreatorClass::CreateInstance(punkOuter, ::uuidof<Q>(), reinterpret_cast<void**>(pp));
    }
    template <class Q>
    static HRESULT CreateInstance(Q** pp)
    {
        return T::_CreatorClass::CreateInstance(nullptr, ::uuidof<Q>(), reinterpret_cast<void**>(pp));
    }
};

// Category map -------------------------------------------------------------------

#define BEGIN_CATEGORY_MAP(x)                                         \
    static const ::platform::CategoryMapEntry* GetCategoryMap()       \
    {                                                                 \
        static const ::platform::CategoryMapEntry entries[] = {
#define IMPLEMENTED_CATEGORY(catid) {::platform::CategoryMapEntry::Implemented, &(catid)},
#define END_CATEGORY_MAP()                                           \
    {::platform::CategoryMapEntry::End, nullptr}                      \
    }                                                                 \
    ;                                                                 \
    return entries;                                                   \
    }

// Object map ----------------------------------------------------------------------

// Puts a class into the module's object map (at namespace scope, after the
// class).
#define OBJECT_ENTRY_AUTO(clsid, cls)                                                                                   \
    static ::platform::ObjectMapEntry ZEL_CONCAT(_zelObjectEntry_, __COUNTER__)(                                        \
        &(clsid), &cls::UpdateRegistry, &cls::_ClassFactoryCreatorClass::CreateInstance, &cls::_CreatorClass::CreateInstance, \
        &cls::GetCategoryMap);
