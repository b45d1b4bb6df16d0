// The fake DTM's server: its module, registry scripts and entry points.
#include "FakeDtmObject.h"

namespace {

// ATL's module object counts locks and live objects, which decides DllCanUnloadNow, and supplies
// the replacement for %APPID% in the scripts.
class CFakeDtmModule : public CAtlDllModuleT<CFakeDtmModule> {
public:
    DECLARE_LIBID(LIBID_FakeDtmLib)
    DECLARE_REGISTRY_APPID_RESOURCEID(101, FAKEDTM_APPID)
};

CFakeDtmModule _AtlModule;

// NoRemove keeps the shared AppID and CLSID keys when the server unregisters. The Apartment model
// in the second script ties each object to a single-threaded apartment, hence the marshaling in
// its worker threads.
ZEL_REGISTRY_RESOURCE(101, LR"(
HKCR
{
    NoRemove AppID
    {
        '%APPID%' = s 'zelfakedtm'
    }
}
)")

ZEL_REGISTRY_RESOURCE(102, LR"(
HKCR
{
    ZelTest.FakeDtm.1 = s 'FakeDtm Class'
    {
        CLSID = s '{5E128009-E503-4036-B380-3F60A8761C1F}'
    }
    NoRemove CLSID
    {
        ForceRemove {5E128009-E503-4036-B380-3F60A8761C1F} = s 'FakeDtm Class'
        {
            ProgID = s 'ZelTest.FakeDtm.1'
            val AppID = s '%APPID%'
            InprocServer32 = s '%MODULE%'
            {
                val ThreadingModel = s 'Apartment'
            }
        }
    }
}
)")

} // namespace

// Puts the class into ATL's object map, where DllGetClassObject and DllRegisterServer find it.
OBJECT_ENTRY_AUTO(CLSID_FakeDtm, CFakeDtm)

STDAPI DllCanUnloadNow() { return _AtlModule.DllCanUnloadNow(); }
STDAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) { return _AtlModule.DllGetClassObject(rclsid, riid, ppv); }
STDAPI DllRegisterServer() { return _AtlModule.DllRegisterServer(); }
STDAPI DllUnregisterServer() { return _AtlModule.DllUnregisterServer(); }
