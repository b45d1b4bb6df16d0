// The test DTM's module: its object map entry, its registry scripts and the
// four entry points of an in-process server.
#include "TestDTMCore.h"

#include "platform/com/atlmodule.h"

namespace {

// Passes itself to the ATL base as its template argument, as that base requires.
class CTestDtmModule : public CAtlDllModuleT<CTestDtmModule> {
public:
    DECLARE_REGISTRY_APPID_RESOURCEID(101, ZELTESTDTM_APPID)
};

// The single module object that the exported functions below forward to.
CTestDtmModule _AtlModule;

// The %APPID% and %MODULE% placeholders are filled in at registration. NoRemove protects the
// shared AppID and CLSID keys when the server is unregistered.
ZEL_REGISTRY_RESOURCE(101, LR"(
HKCR
{
    NoRemove AppID
    {
        '%APPID%' = s 'zeltestdtm'
        'zeltestdtm.DLL'
        {
            val AppID = s '%APPID%'
        }
    }
}
)")

ZEL_REGISTRY_RESOURCE(102, LR"(
HKCR
{
    ZelTest.Dtm.1 = s 'Test DTM'
    {
        CLSID = s '{007EDE79-7726-4F28-A37B-4BF5C25A79FA}'
    }
    ZelTest.Dtm = s 'Test DTM'
    {
        CurVer = s 'ZelTest.Dtm.1'
    }
    NoRemove CLSID
    {
        ForceRemove {007EDE79-7726-4F28-A37B-4BF5C25A79FA} = s 'Test DTM'
        {
            ProgID = s 'ZelTest.Dtm.1'
            VersionIndependentProgID = s 'ZelTest.Dtm'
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

// Ties the class id to its class in the object map, where DllGetClassObject looks it up. The id
// has to match the GUID spelled out in script 102.
OBJECT_ENTRY_AUTO(CLSID_ZelTestDtm, CTestDTMCore)

STDAPI DllCanUnloadNow() { return _AtlModule.DllCanUnloadNow(); }
STDAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) { return _AtlModule.DllGetClassObject(rclsid, riid, ppv); }
// FALSE leaves out the type library, in line with an object that offers no type information.
STDAPI DllRegisterServer() { return _AtlModule.DllRegisterServer(FALSE); }
STDAPI DllUnregisterServer() { return _AtlModule.DllUnregisterServer(FALSE); }
