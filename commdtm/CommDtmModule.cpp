// The communication DTM's module: its object map entry, its registry
// scripts and the four entry points of an in-process server.
#include "DTMCore.h"

#include "platform/com/atlmodule.h"

namespace {

// The ATL module object behind the exported functions, which forward to its single instance.
class CCommDtmModule : public CAtlDllModuleT<CCommDtmModule> {
public:
    // Ties the module to registry script 101 and supplies the text that replaces %APPID% in the
    // scripts.
    DECLARE_REGISTRY_APPID_RESOURCEID(101, ZELCOMMDTM_APPID)
};

CCommDtmModule _AtlModule;

// NoRemove keeps the AppID key, which other servers share, when this module is unregistered.
ZEL_REGISTRY_RESOURCE(101, LR"(
HKCR
{
    NoRemove AppID
    {
        '%APPID%' = s 'ZelCommDTM_Device'
        'ZelCommDTM_Device.DLL'
        {
            val AppID = s '%APPID%'
        }
    }
}
)")

ZEL_REGISTRY_RESOURCE(102, LR"(
HKCR
{
    ZelCommDTM_Device.DTMCore.1 = s 'DTMCore Class'
    {
        CLSID = s '{E91048B5-545F-4E4B-BD60-F8B5710FDEAB}'
    }
    ZelCommDTM_Device.DTMCore = s 'DTMCore Class'
    {
        CLSID = s '{E91048B5-545F-4E4B-BD60-F8B5710FDEAB}'
        CurVer = s 'ZelCommDTM_Device.DTMCore.1'
    }
    NoRemove CLSID
    {
        ForceRemove {E91048B5-545F-4E4B-BD60-F8B5710FDEAB} = s 'DTMCore Class'
        {
            ProgID = s 'ZelCommDTM_Device.DTMCore.1'
            VersionIndependentProgID = s 'ZelCommDTM_Device.DTMCore'
            ForceRemove 'Programmable'
            val AppID = s '%APPID%'
            InprocServer32 = s '%MODULE%'
            {
                val ThreadingModel = s 'Apartment'
            }
            'TypeLib' = s '{2A1578DF-863F-44E0-A678-AEABF758C23A}'
        }
    }
}
)")

} // namespace

// Lists the class in ATL's object map, where class object requests and registration find it.
OBJECT_ENTRY_AUTO(CLSID_ZelCommDTMCore, CDTMCore)

STDAPI DllCanUnloadNow() { return _AtlModule.DllCanUnloadNow(); }
STDAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) { return _AtlModule.DllGetClassObject(rclsid, riid, ppv); }
// FALSE leaves the type library itself unregistered; script 102 writes only the class's TypeLib
// reference.
STDAPI DllRegisterServer() { return _AtlModule.DllRegisterServer(FALSE); }
// FALSE again, to match registration: the type library is left alone here too.
STDAPI DllUnregisterServer() { return _AtlModule.DllUnregisterServer(FALSE); }
