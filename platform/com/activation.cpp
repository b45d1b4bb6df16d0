#include "platform/com/activation.h"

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

BuiltinTable& Builtins()
{
    static BuiltinTable* table = new BuiltinTable;
    return *table;
}

} // namespace

void RegisterBuiltinClass(REFCLSID clsid, const wchar_t* progId, CreateInstanceFn create)
{
    auto& t = Builtins();
    std::lock_guard<std::mutex> guard(t.lock);
    t.classes.push_back({clsid, progId ? progId : L"", create});
}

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

} // namespace platform

// Registered in-process servers are looked up in the class registry; until
// that lookup exists only the built-in classes can be created.
HRESULT CoCreateInstance(REFCLSID rclsid, IUnknown* pUnkOuter, DWORD, REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    if (auto create = platform::FindBuiltinClass(rclsid))
        return create(pUnkOuter, riid, ppv);
    return REGDB_E_CLASSNOTREG;
}

HRESULT CoGetClassObject(REFCLSID, DWORD, void*, REFIID, void** ppv)
{
    if (ppv)
        *ppv = nullptr;
    return REGDB_E_CLASSNOTREG;
}
