/*
 * Creates COM objects from a class id and converts between class ids and ProgIDs. Each lookup asks
 * the table of built-in classes first and the registry only when that has no answer. For a
 * built-in class CoCreateInstance calls the create function directly; for others CoGetClassObject
 * reads InprocServer32, loads that library and asks its DllGetClassObject for a factory, which
 * then makes the object. Threads share the table under its own lock, and a built-in class must be
 * registered before a lookup can find it.
 */
#include "platform/com/activation.h"

#include "platform/base/errors.h"
#include "platform/base/modules.h"
#include "platform/base/text.h"
#include "platform/com/atlcom.h"
#include "platform/com/comptr.h"
#include "platform/com/registry.h"
#include "platform/com/taskmem.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace platform {
namespace {

struct Builtin {
    CLSID clsid;
    std::wstring progId;
    CreateInstanceFn create;
};

struct BuiltinTable {
    std::mutex lock;
    std::vector<Builtin> classes;
};

// Built on first use, so a registration from a static initialiser finds it whatever the order, and
// never deleted, so calls during process exit can still use it.
BuiltinTable& Builtins()
{
    static BuiltinTable* table = new BuiltinTable;
    return *table;
}

// A class factory for a built-in class (CoGetClassObject).
class BuiltinFactory final : public IClassFactory {
public:
    explicit BuiltinFactory(CreateInstanceFn create) : m_create(create) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv)
            return E_POINTER;
        if (riid == uuidof<IUnknown>() || riid == uuidof<IClassFactory>()) {
            *ppv = static_cast<IClassFactory*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_refs; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        ULONG n = --m_refs;
        if (n == 0)
            delete this;
        return n;
    }
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override
    {
        if (!ppv)
            return E_POINTER;
        *ppv = nullptr;
        // An outer object needs the inner object's own IUnknown to control its lifetime, so
        // aggregation that asks for another interface is refused.
        if (outer && riid != uuidof<IUnknown>())
            return CLASS_E_NOAGGREGATION;
        return m_create(outer, riid, ppv);
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }

private:
    // Private, so Release is what ends the object, which must therefore come from new. The count
    // starts at 1, the creator's own reference.
    ~BuiltinFactory() = default;
    CreateInstanceFn m_create;
    std::atomic<ULONG> m_refs{1};
};

std::wstring HexResult(HRESULT hr)
{
    wchar_t buf[16];
    std::swprintf(buf, 16, L"0x%08X", static_cast<unsigned>(hr));
    return buf;
}

using GetClassObjectFn = HRESULT (*)(REFCLSID, REFIID, LPVOID*);

} // namespace

// Duplicates are not checked: entries are appended and the lookups take the first match, so an
// earlier registration wins. A null progId is stored as empty, meaning none.
void RegisterBuiltinClass(REFCLSID clsid, const wchar_t* progId, CreateInstanceFn create)
{
    auto& t = Builtins();
    std::lock_guard<std::mutex> guard(t.lock);
    t.classes.push_back({clsid, progId ? progId : L"", create});
}

// Hands back the function instead of calling it, so it runs with the lock released and may itself
// look up or register classes; the mutex is not recursive.
CreateInstanceFn FindBuiltinClass(REFCLSID clsid)
{
    auto& t = Builtins();
    std::lock_guard<std::mutex> guard(t.lock);
    for (const auto& c : t.classes)
        if (c.clsid == clsid)
            return c.create;
    return nullptr;
}

bool FindBuiltinProgId(const wchar_t* progId, CLSID& clsid)
{
    if (!progId)
        return false;
    auto& t = Builtins();
    std::lock_guard<std::mutex> guard(t.lock);
    for (const auto& c : t.classes)
        if (!c.progId.empty() && c.progId == progId) {
            clsid = c.clsid;
            return true;
        }
    return false;
}

bool FindBuiltinProgIdOf(REFCLSID clsid, std::wstring& progId)
{
    auto& t = Builtins();
    std::lock_guard<std::mutex> guard(t.lock);
    // An entry without a ProgID is passed over, so a later one for the same class, or the
    // registry, can still answer.
    for (const auto& c : t.classes)
        if (c.clsid == clsid && !c.progId.empty()) {
            progId = c.progId;
            return true;
        }
    return false;
}

} // namespace platform

HRESULT CoGetClassObject(REFCLSID rclsid, DWORD context, void*, REFIID riid, void** ppv)
{
    if (!ppv)
        return E_INVALIDARG;
    *ppv = nullptr;
    if (auto create = platform::FindBuiltinClass(rclsid)) {
        // The count is 1 after new, 2 after QueryInterface and 1 after Release, which leaves the
        // caller's reference. If the interface is refused, Release brings it to 0 and frees the
        // factory.
        auto* factory = new platform::BuiltinFactory(create);
        HRESULT hr = factory->QueryInterface(riid, ppv);
        factory->Release();
        return hr;
    }
    std::wstring clsid = platform::GuidToString(rclsid);
    if (!(context & (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER))) {
        platform::LogError(L"class " + clsid + L": only in-process servers can be created here");
        return REGDB_E_CLASSNOTREG;
    }
    HKEY key = nullptr;
    // Opened just to tell a class that is not registered from a registry that cannot be read; the
    // value itself is read separately below.
    LONG r = RegOpenKeyExW(HKEY_CLASSES_ROOT, (L"CLSID\\" + clsid + L"\\InprocServer32").c_str(), 0, KEY_READ, &key);
    if (r == ERROR_FILE_NOT_FOUND) {
        platform::LogError(L"class " + clsid + L" is not registered");
        return REGDB_E_CLASSNOTREG;
    }
    if (r != ERROR_SUCCESS)
        return REGDB_E_READREGDB;
    RegCloseKey(key);
    std::wstring path;
    if (!platform::ReadRegistryText(HKEY_CLASSES_ROOT, L"CLSID\\" + clsid + L"\\InprocServer32", L"", path) || path.empty()) {
        platform::LogError(L"class " + clsid + L" names no server library (InprocServer32 is empty)");
        return CO_E_DLLNOTFOUND;
    }
    // The handle is not given back below: the factory runs code in the library, which has to stay
    // loaded.
    HMODULE module = LoadLibraryW(path.c_str());
    // A library the process loads no code from: the caller says so, with
    // the reason the error info carries.
    if (!module && GetLastError() == ERROR_ACCESS_DENIED)
        return platform::ReportError(rclsid, platform::LastLoadError().c_str(), riid, E_ACCESSDENIED);
    if (!module) {
        platform::LogError(L"class " + clsid + L": cannot load " + path + L": " + platform::LastLoadError());
        return CO_E_DLLNOTFOUND;
    }
    auto getClassObject = reinterpret_cast<platform::GetClassObjectFn>(GetProcAddress(module, "DllGetClassObject"));
    if (!getClassObject) {
        platform::LogError(L"class " + clsid + L": " + path + L" has no DllGetClassObject");
        return CO_E_ERRORINDLL;
    }
    HRESULT hr = getClassObject(rclsid, riid, ppv);
    // A failing server may have left something in *ppv; it is cleared so that the caller finds
    // null.
    if (FAILED(hr)) {
        *ppv = nullptr;
        platform::LogError(L"class " + clsid + L": DllGetClassObject of " + path + L" failed with " + platform::HexResult(hr));
    }
    return hr;
}

HRESULT CoCreateInstance(REFCLSID rclsid, IUnknown* pUnkOuter, DWORD context, REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    // Needed here as well as in BuiltinFactory, because the built-in path below calls the create
    // function without a factory.
    if (pUnkOuter && riid != uuidof<IUnknown>())
        return CLASS_E_NOAGGREGATION;
    if (auto create = platform::FindBuiltinClass(rclsid))
        return create(pUnkOuter, riid, ppv);
    CComPtr<IClassFactory> factory;
    HRESULT hr = CoGetClassObject(rclsid, context, nullptr, uuidof<IClassFactory>(), reinterpret_cast<void**>(&factory));
    if (FAILED(hr))
        return hr;
    return factory->CreateInstance(pUnkOuter, riid, ppv);
}

HRESULT CLSIDFromProgID(LPCOLESTR progId, LPCLSID clsid)
{
    if (!progId || !clsid)
        return E_INVALIDARG;
    *clsid = CLSID_NULL;
    if (platform::FindBuiltinProgId(progId, *clsid))
        return S_OK;
    std::wstring name = progId;
    // A version-independent ProgID may only name its current version.
    for (int hop = 0; hop < 8 && !name.empty(); ++hop) {
        // For example, A.B without a CLSID but with CurVer A.B.1 goes round again as A.B.1. A name
        // that points to itself ends the search at once, a longer circle after 8 names.
        std::wstring text;
        if (platform::ReadRegistryText(HKEY_CLASSES_ROOT, name + L"\\CLSID", L"", text))
            return platform::GuidFromString(text.c_str(), *clsid) ? S_OK : CO_E_CLASSSTRING;
        std::wstring next;
        if (!platform::ReadRegistryText(HKEY_CLASSES_ROOT, name + L"\\CurVer", L"", next) || platform::EqualsIgnoreCase(next, name))
            break;
        name = next;
    }
    return CO_E_CLASSSTRING;
}

HRESULT ProgIDFromCLSID(REFCLSID clsid, LPOLESTR* progId)
{
    if (!progId)
        return E_INVALIDARG;
    *progId = nullptr;
    std::wstring text;
    if (!platform::FindBuiltinProgIdOf(clsid, text) &&
        !platform::ReadRegistryText(HKEY_CLASSES_ROOT, L"CLSID\\" + platform::GuidToString(clsid) + L"\\ProgID", L"", text))
        return REGDB_E_CLASSNOTREG;
    *progId = static_cast<LPOLESTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
    if (!*progId)
        return E_OUTOFMEMORY;
    // The terminator is copied too: 10 characters take 11 * 4 = 44 bytes. The caller owns the
    // memory and frees it with CoTaskMemFree.
    std::memcpy(*progId, text.c_str(), (text.size() + 1) * sizeof(wchar_t));
    return S_OK;
}

// Nothing needs starting, as an in-process object is running as soon as it exists; only the
// pointer is checked.
HRESULT OleRun(LPUNKNOWN unknown) { return unknown ? S_OK : E_INVALIDARG; }

