// The child DTM's module: registry scripts and the entry points.
#include "ChildDTMCore.h"

#include "platform/com/atlmodule.h"

namespace {

// Makes the child DTM an in-process COM server: the exported functions pass their calls to the one
// module object, which reaches the class through ATL's object map.
class CChildDtmModule : public CAtlDllModuleT<CChildDtmModule> {
public:
    DECLARE_REGISTRY_APPID_RESOURCEID(101, ZELTESTSENSORDTM_APPID)
};

CChildDtmModule _AtlModule;

// NoRemove keeps unregistering from deleting the AppID key, which other servers share.
ZEL_REGISTRY_RESOURCE(101, LR"(
HKCR
{
    NoRemove AppID
    {
        '%APPID%' = s 'zeltestsensordtm'
    }
}
)")

ZEL_REGISTRY_RESOURCE(102, LR"(
HKCR
{
    ZelTest.SensorDtm.1 = s 'Test sensor DTM'
    {
        CLSID = s '{6D2B1E0F-5C1A-4B7E-9E43-2F61B0C0D7A1}'
    }
    NoRemove CLSID
    {
        ForceRemove {6D2B1E0F-5C1A-4B7E-9E43-2F61B0C0D7A1} = s 'Test sensor DTM'
        {
            ProgID = s 'ZelTest.SensorDtm.1'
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

// Without this entry DllGetClassObject would not find the class; its CLSID must equal the one
// spelled out in script 102.
OBJECT_ENTRY_AUTO(CLSID_ZelTestSensorDtm, CChildDTMCore)

STDAPI DllCanUnloadNow() { return _AtlModule.DllCanUnloadNow(); }
STDAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) { return _AtlModule.DllGetClassObject(rclsid, riid, ppv); }
// FALSE skips the type library, so only registry entries are written.
STDAPI DllRegisterServer() { return _AtlModule.DllRegisterServer(FALSE); }
STDAPI DllUnregisterServer() { return _AtlModule.DllUnregisterServer(FALSE); }
