// The module of an in-process server: lock count, object map, registry
// scripts and type library held in the module, and the Dll* entry points.
//
//   class CMyModule : public CAtlDllModuleT<CMyModule> {
//   public:
//       DECLARE_LIBID(LIBID_MyLib)
//       DECLARE_REGISTRY_APPID_RESOURCEID(101, "{...application id...}")
//   };
//   CMyModule _AtlModule;
//   ZEL_REGISTRY_RESOURCE(101, LR"(HKCR { ... })")
//   ZEL_TYPELIB_RESOURCE(1, kMyTypeLib)       // a platform::TypeLibInfo
//   STDAPI DllCanUnloadNow() { return _AtlModule.DllCanUnloadNow(); }
//   STDAPI DllGetClassObject(REFCLSID c, REFIID i, LPVOID* p) { return _AtlModule.DllGetClassObject(c, i, p); }
//   STDAPI DllRegisterServer() { return _AtlModule.DllRegisterServer(); }
//   STDAPI DllUnregisterServer() { return _AtlModule.DllUnregisterServer(); }
//
// Registry scripts are run by the registrar (registrar.h) with the
// replacements MODULE and MODULE_RAW (the module's file), APPID (the
// module's application id) and those of the class's registry map.
// Everything here is compiled into the module itself, so each module has
// its own lock count, object map and resources.
#pragma once

#include "platform/base/modules.h"
#include "platform/base/text.h"
#include "platform/com/registrar.h"
#include "platform/com/typelib.h"
#include "platform/com/unknown.h"

#include <atomic>
#include <map>
#include <string>
#include <vector>

// Two steps are needed because ## pastes its operands unexpanded: ZEL_CONCAT lets __COUNTER__
// become a number before ZEL_CONCAT_ joins it. With the counter at 7 the object is named
// _zelRegistryResource_7; pasted in one step, two resources in one source would get the same name
// and not compile.
#define ZEL_CONCAT_(a, b) a##b
#define ZEL_CONCAT(a, b) ZEL_CONCAT_(a, b)
#ifndef ZEL_WIDEN
// The outer macro expands its argument first, so a macro that stands for a string literal is
// widened too, not just a literal written in place.
#define ZEL_WIDEN_(x) L##x
#define ZEL_WIDEN(x) ZEL_WIDEN_(x)
#endif

// An array of these ends at the entry whose szKey is null, which is what stops the loop in
// UpdateRegistryFromResource. A null szData does not end it; that key is replaced by empty text.
struct _ATL_REGMAP_ENTRY {
    LPCOLESTR szKey;
    LPCOLESTR szData;
};

namespace platform {

// An array of these ends at kind End, where catid is not read and may be null. Categories collects
// the Implemented entries and passes over the Required ones.
struct CategoryMapEntry {
    enum Kind { End = 0, Implemented = 1, Required = 2 };
    Kind kind;
    const CATID* catid;
};

using UpdateRegistryFn = HRESULT (*)(BOOL);
using CreatorFn = HRESULT (*)(void* pv, REFIID riid, LPVOID* ppv);
using CategoryMapFn = const CategoryMapEntry* (*)();

struct ObjectMapEntry;

// The vector is a function static, so it is built on first use and the constructors of static
// ObjectMapEntry objects can add to it whatever order the sources are initialized in. Hidden
// visibility keeps the dynamic linker from merging it with the vector of another module.
[[gnu::visibility("hidden")]] inline std::vector<ObjectMapEntry*>& ModuleObjectMap()
{
    static std::vector<ObjectMapEntry*> entries;
    return entries;
}

// Holds its own copy of each script text, keyed by resource id.
[[gnu::visibility("hidden")]] inline std::map<UINT, std::wstring>& ModuleRegistryScripts()
{
    static std::map<UINT, std::wstring> scripts;
    return scripts;
}

// Holds pointers, not copies, so a TypeLibInfo must live as long as the module may register or
// unregister it.
[[gnu::visibility("hidden")]] inline std::map<UINT, const TypeLibInfo*>& ModuleTypeLibs()
{
    static std::map<UINT, const TypeLibInfo*> libs;
    return libs;
}

// A plain bool without a lock, read anew at each registration step. Set it before registration
// starts, and to the same value for unregistration, or the two work on different parts of the
// registry.
[[gnu::visibility("hidden")]] inline bool& ModulePerUserRegistration()
{
    static bool perUser = false;
    return perUser;
}

// An entry joins the object map by its own address and is not taken out again, so it has to stay
// in place while the map is in use, as a static object does. The implicit copy constructor does
// not add the copy to the map.
struct ObjectMapEntry {
    ObjectMapEntry(const CLSID* c, UpdateRegistryFn u, CreatorFn g, CreatorFn i, CategoryMapFn m)
        : clsid(c), updateRegistry(u), getClassObject(g), createInstance(i), getCategoryMap(m)
    {
        ModuleObjectMap().push_back(this);
    }
    const CLSID* clsid;
    UpdateRegistryFn updateRegistry;
    // Receives createInstance as its pv argument from DllGetClassObject, so it has to turn that
    // pointer back into a CreatorFn before calling it.
    CreatorFn getClassObject;
    CreatorFn createInstance;
    // May be null for a class without categories.
    CategoryMapFn getCategoryMap;
};

struct RegistryResource {
    // The script must not be null, since a std::wstring is assigned from it. A second script with
    // the same id replaces the first.
    RegistryResource(UINT id, const wchar_t* script) { ModuleRegistryScripts()[id] = script; }
};

struct TypeLibResource {
    TypeLibResource(UINT id, const TypeLibInfo* info) { ModuleTypeLibs()[id] = info; }
};

} // namespace platform

// A registry script (resource type REGISTRY) of the module.
#define ZEL_REGISTRY_RESOURCE(id, script) static ::platform::RegistryResource ZEL_CONCAT(_zelRegistryResource_, __COUNTER__)(id, script);
// The type library (resource type TYPELIB) of the module.
#define ZEL_TYPELIB_RESOURCE(id, info) static ::platform::TypeLibResource ZEL_CONCAT(_zelTypeLibResource_, __COUNTER__)(id, &(info));

// Registration for the current user only (HKCU\Software\Classes), for the
// module it is called in.
[[gnu::visibility("hidden")]] inline HRESULT AtlSetPerUserRegistration(bool enable)
{
    platform::ModulePerUserRegistration() = enable;
    return S_OK;
}
[[gnu::visibility("hidden")]] inline HRESULT AtlGetPerUserRegistration(bool* enabled)
{
    // Null is refused before the flag is read, so a failed call writes nothing.
    if (!enabled)
        return E_POINTER;
    *enabled = platform::ModulePerUserRegistration();
    return S_OK;
}

class CAtlModule;
// Null until a module object is constructed. The UpdateRegistry functions made by the macros below
// test it and return E_UNEXPECTED in that case.
[[gnu::visibility("hidden")]] inline CAtlModule* _pAtlModule = nullptr;

class CAtlModule {
public:
    // The module constructed last becomes the current one.
    CAtlModule() noexcept : m_hInstance(platform::ThisModuleInstance()) { _pAtlModule = this; }
    virtual ~CAtlModule()
    {
        // Clears the pointer only if it still names this object, so destroying an earlier module
        // does not unset one constructed after it.
        if (_pAtlModule == this)
            _pAtlModule = nullptr;
    }
    CAtlModule(const CAtlModule&) = delete;
    CAtlModule& operator=(const CAtlModule&) = delete;

    // Lock and Unlock return the count their own atomic step produced. Reading GetLockCount
    // afterwards could instead show a change made by another thread.
    LONG Lock() { return ++m_nLockCnt; }
    LONG Unlock() { return --m_nLockCnt; }
    LONG GetLockCount() const { return m_nLockCnt; }
    HINSTANCE GetModuleInstance() const { return m_hInstance; }

    std::wstring ModulePath() const
    {
        wchar_t path[4096];
        DWORD n = GetModuleFileNameW(m_hInstance, path, 4096);
        // A path that does not fit makes the call return the buffer size, here 4096, so that value
        // counts as failure like 0. Both give an empty string rather than a truncated path.
        return n && n < 4096 ? std::wstring(path, n) : std::wstring();
    }

    // Lets a derived module add replacements for the scripts it runs. A failure code returned here
    // keeps the script from running.
    virtual HRESULT AddCommonRGSReplacements(platform::RegistryReplacements&) { return S_OK; }

    // Runs the script for registration or, with bRegister FALSE, for removal. The same
    // replacements are built both ways, so the script resolves to the same keys when it is undone.
    // entries may be null.
    HRESULT UpdateRegistryFromResource(UINT id, BOOL bRegister, const _ATL_REGMAP_ENTRY* entries = nullptr)
    {
        std::wstring module = ModulePath();
        auto& scripts = platform::ModuleRegistryScripts();
        auto it = scripts.find(id);
        // An unknown id fails before anything is written; the code comes out as 0x80070716, since
        // 1814 is 0x716.
        if (it == scripts.end())
            return HRESULT_FROM_WIN32(1814); // ERROR_RESOURCE_NAME_NOT_FOUND
        platform::RegistryReplacements replacements;
        // The caller's entries go in first, followed by MODULE and MODULE_RAW and then those of
        // the module class.
        for (const _ATL_REGMAP_ENTRY* e = entries; e && e->szKey; ++e)
            replacements.emplace_back(e->szKey, e->szData ? e->szData : L"");
        replacements.emplace_back(L"MODULE", module);
        replacements.emplace_back(L"MODULE_RAW", module);
        HRESULT hr = AddCommonRGSReplacements(replacements);
        if (FAILED(hr))
            return hr;
        return platform::RunRegistryScript(it->second, bRegister != FALSE, replacements, platform::ModulePerUserRegistration(),
                                           module + L": registry script " + std::to_wstring(id));
    }

    std::atomic<LONG> m_nLockCnt{0};

private:
    HINSTANCE m_hInstance;
};

// T is the module class itself. Calls written as T::GetAppId and T::UpdateRegistryAppId find the
// static functions that DECLARE_REGISTRY_APPID_RESOURCEID puts in T, and fall back to the two
// defaults here when T has none, without virtual calls.
template <class T>
class CAtlModuleT : public CAtlModule {
public:
    static LPCOLESTR GetAppId() { return L""; }
    static HRESULT UpdateRegistryAppId(BOOL) { return S_OK; }

    HRESULT AddCommonRGSReplacements(platform::RegistryReplacements& replacements) override
    {
        // When the application id script runs, APPID is in the list twice, once from the macro's
        // entries and once from here, with the same text both times.
        replacements.emplace_back(L"APPID", T::GetAppId());
        return S_OK;
    }

    // Every class of the object map (or the one named): its registry
    // script, then its categories; then the type library (resource 1).
    HRESULT RegisterServer(BOOL bRegTypeLib = FALSE, const CLSID* pCLSID = nullptr)
    {
        // Classes are taken in the order their entries were constructed, which across several
        // sources is not fixed, so one class's script must not depend on another's having run.
        for (platform::ObjectMapEntry* e : platform::ModuleObjectMap()) {
            if (pCLSID && *pCLSID != *e->clsid)
                continue;
            HRESULT hr = e->updateRegistry(TRUE);
            if (SUCCEEDED(hr))
                hr = Categories(*e, true);
            // The first failure ends the loop: classes already handled stay registered, and the
            // type library is not reached.
            if (FAILED(hr))
                return hr;
        }
        return bRegTypeLib ? RegisterTypeLibResource() : S_OK;
    }

    HRESULT UnregisterServer(BOOL bUnRegTypeLib, const CLSID* pCLSID = nullptr)
    {
        for (platform::ObjectMapEntry* e : platform::ModuleObjectMap()) {
            if (pCLSID && *pCLSID != *e->clsid)
                continue;
            // The reverse of RegisterServer: categories go first, while the class's own script has
            // not yet removed its keys.
            HRESULT hr = Categories(*e, false);
            if (SUCCEEDED(hr))
                hr = e->updateRegistry(FALSE);
            if (FAILED(hr))
                return hr;
        }
        return bUnRegTypeLib ? UnRegisterTypeLibResource() : S_OK;
    }

    HRESULT RegisterTypeLibResource()
    {
        auto& libs = platform::ModuleTypeLibs();
        auto it = libs.find(1);
        // A module without a type library is no error, so DllRegisterServer can ask for one by
        // default.
        if (it == libs.end())
            return S_OK;
        // The separator stays in the folder: /opt/app/libfoo.so gives /opt/app/. Without a
        // separator find_last_of returns npos, and npos + 1 wraps to 0, which gives an empty
        // folder.
        std::wstring path = ModulePath();
        // The help folder: the module path cut after its last separator.
        std::wstring helpDir = path.substr(0, path.find_last_of(L"\\/:") + 1);
        return platform::ModulePerUserRegistration() ? ::RegisterTypeLibForUser(it->second, path.c_str(), helpDir.c_str())
                                                     : ::RegisterTypeLib(it->second, path.c_str(), helpDir.c_str());
    }

    HRESULT UnRegisterTypeLibResource()
    {
        auto& libs = platform::ModuleTypeLibs();
        auto it = libs.find(1);
        if (it == libs.end())
            return S_OK;
        // Removal identifies the library by id, version, locale and system kind, so it needs no
        // path and still works after the module file has moved.
        const platform::TypeLibInfo& lib = *it->second;
        return platform::ModulePerUserRegistration()
                   ? ::UnRegisterTypeLibForUser(lib.libid, lib.majorVersion, lib.minorVersion, lib.lcid, lib.syskind)
                   : ::UnRegisterTypeLib(lib.libid, lib.majorVersion, lib.minorVersion, lib.lcid, lib.syskind);
    }

private:
    static HRESULT Categories(const platform::ObjectMapEntry& e, bool doRegister)
    {
        // A null function and a null map both leave the list empty, which ends below in S_OK.
        const platform::CategoryMapEntry* map = e.getCategoryMap ? e.getCategoryMap() : nullptr;
        std::vector<CATID> implemented;
        for (; map && map->kind != platform::CategoryMapEntry::End; ++map)
            if (map->kind == platform::CategoryMapEntry::Implemented)
                implemented.push_back(*map->catid);
        // Returns before any registry call, so a class without implemented categories cannot fail
        // here.
        if (implemented.empty())
            return S_OK;
        auto count = static_cast<ULONG>(implemented.size());
        bool perUser = platform::ModulePerUserRegistration();
        return doRegister ? platform::RegisterClassImplCategories(*e.clsid, count, implemented.data(), perUser)
                          : platform::UnRegisterClassImplCategories(*e.clsid, count, implemented.data(), perUser);
    }
};

template <class T>
class CAtlDllModuleT : public CAtlModuleT<T> {
public:
    // S_FALSE keeps the module loaded while locks are held. The count is the sole thing consulted,
    // so whatever still needs the module's code must hold a Lock.
    HRESULT DllCanUnloadNow() { return this->GetLockCount() == 0 ? S_OK : S_FALSE; }

    HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv)
    {
        if (!ppv)
            return E_POINTER;
        *ppv = nullptr;
        // The first entry with this class id wins. createInstance travels as a plain pointer
        // because pv is void*; the class object made from it can create the instances later.
        for (platform::ObjectMapEntry* e : platform::ModuleObjectMap())
            if (*e->clsid == rclsid)
                return e->getClassObject(reinterpret_cast<void*>(e->createInstance), riid, ppv);
        return CLASS_E_CLASSNOTAVAILABLE;
    }

    // Registers with the thread locale set to the system default, as the
    // system's module support does.
    HRESULT DllRegisterServer(BOOL bRegTypeLib = TRUE)
    {
        // The locale belongs to the calling thread, so it is saved here and put back after both
        // success and failure.
        LCID locale = GetThreadLocale();
        SetThreadLocale(LOCALE_SYSTEM_DEFAULT);
        // The application id is registered before the classes, and a failure there leaves the
        // object map untouched.
        HRESULT hr = T::UpdateRegistryAppId(TRUE);
        if (SUCCEEDED(hr))
            hr = this->RegisterServer(bRegTypeLib);
        SetThreadLocale(locale);
        return hr;
    }

    HRESULT DllUnregisterServer(BOOL bUnRegTypeLib = TRUE)
    {
        LCID locale = GetThreadLocale();
        SetThreadLocale(LOCALE_SYSTEM_DEFAULT);
        // The classes go before the application id, the reverse of registration. If a class fails,
        // the application id stays registered.
        HRESULT hr = this->UnregisterServer(bUnRegTypeLib);
        if (SUCCEEDED(hr))
            hr = T::UpdateRegistryAppId(FALSE);
        SetThreadLocale(locale);
        return hr;
    }
};

// The instance handle of the module this is compiled into.
class CAtlBaseModule {
public:
    HINSTANCE GetModuleInstance() const { return platform::ThisModuleInstance(); }
    // Resources are compiled into the module, so this is the same handle as GetModuleInstance.
    HINSTANCE GetResourceInstance() const { return platform::ThisModuleInstance(); }
};
[[gnu::visibility("hidden")]] inline CAtlBaseModule _AtlBaseModule;

// In the module class ----------------------------------------------------------

#define DECLARE_LIBID(libid) \
    static const GUID& GetLibId() { return libid; }

// appid: a narrow string literal "{...}".
#define DECLARE_REGISTRY_APPID_RESOURCEID(resid, appid)                                            \
    static LPCOLESTR GetAppId() { return ZEL_WIDEN(appid); }                                       \
    static HRESULT UpdateRegistryAppId(BOOL bRegister)                                             \
    {                                                                                              \
        static const _ATL_REGMAP_ENTRY entries[] = {{L"APPID", GetAppId()}, {nullptr, nullptr}};   \
        return _pAtlModule ? _pAtlModule->UpdateRegistryFromResource(resid, bRegister, entries) : E_UNEXPECTED; \
    }

// In a class --------------------------------------------------------------------

#define DECLARE_REGISTRY_RESOURCEID(x)                                                                   \
    static HRESULT UpdateRegistry(BOOL bRegister)                                                        \
    {                                                                                                    \
        return _pAtlModule ? _pAtlModule->UpdateRegistryFromResource(x, bRegister) : E_UNEXPECTED;       \
    }

// With the class's own replacements from BEGIN_REGISTRY_MAP.
#define DECLARE_REGISTRY_RESOURCEID_EX(x)                                                                      \
    static HRESULT UpdateRegistry(BOOL bRegister)                                                              \
    {                                                                                                          \
        return _pAtlModule ? _pAtlModule->UpdateRegistryFromResource(x, bRegister, _GetRegistryMap()) : E_UNEXPECTED; \
    }

// For a class that needs no script: it reports success, so RegisterServer goes on to its
// categories.
#define DECLARE_NO_REGISTRY() \
    static HRESULT UpdateRegistry(BOOL) { return S_OK; }

// Opens both a function and the array inside it, so nothing but REGMAP_ENTRY lines may stand
// between this and END_REGISTRY_MAP. DECLARE_REGISTRY_RESOURCEID_EX calls the function by name.
#define BEGIN_REGISTRY_MAP()                                   \
    static const _ATL_REGMAP_ENTRY* _GetRegistryMap()          \
    {                                                          \
        static const _ATL_REGMAP_ENTRY entries[] = {
// key and value: narrow string literals.
#define REGMAP_ENTRY(key, value) {ZEL_WIDEN(key), ZEL_WIDEN(value)},
// Adds the null entry that ends the array, then closes the function. The array is static, so the
// returned pointer stays valid.
#define END_REGISTRY_MAP() \
    {nullptr, nullptr}     \
    }                      \
    ;                      \
    return entries;        \
    }
