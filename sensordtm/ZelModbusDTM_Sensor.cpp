// ZelModbusDTM_Sensor: the device DTM's in-process server. One class,
// DTMCore, with its registry scripts, its two FDT component categories and
// the type library that declares its default interface IDTMCore.
#include "DTMCore.h"
#include "DeviceDtmIds.h"
#include "IDTMCore.h"

#include "platform/com/atlmodule.h"

namespace {

class CZelModbusDTM_SensorModule : public CAtlDllModuleT<CZelModbusDTM_SensorModule> {
public:
    // Names the library ATL takes as the module's own, so it has to be the one kTypeLib describes
    // below. The next macro ties script 101 to the module and supplies its %APPID%.
    DECLARE_LIBID(LIBID_ZelModbusDTM_SensorLib)
    DECLARE_REGISTRY_APPID_RESOURCEID(101, ZELMODBUSDTM_SENSOR_APPID)
};

// ATL expects exactly one module object per DLL; it holds the lock count, and the exports below
// work through it.
CZelModbusDTM_SensorModule _AtlModule;

// NoRemove keeps the AppID key, which other servers share, when unregistering runs this script in
// reverse.
ZEL_REGISTRY_RESOURCE(101, LR"(
HKCR
{
    NoRemove AppID
    {
        '%APPID%' = s 'ZelModbusDTM_Sensor'
        'ZelModbusDTM_Sensor.DLL'
        {
            val AppID = s '%APPID%'
        }
    }
}
)")

ZEL_REGISTRY_RESOURCE(102, LR"(
HKCR
{
    ZelModbusDTM_Sensor.DTMCore.1 = s 'DTMCore Class'
    {
        CLSID = s '{0148F21E-B66F-465B-972C-325CEEED609E}'
    }
    ZelModbusDTM_Sensor.DTMCore = s 'DTMCore Class'
    {
        CLSID = s '{0148F21E-B66F-465B-972C-325CEEED609E}'
        CurVer = s 'ZelModbusDTM_Sensor.DTMCore.1'
    }
    NoRemove CLSID
    {
        ForceRemove {0148F21E-B66F-465B-972C-325CEEED609E} = s 'DTMCore Class'
        {
            val AppID = s '%APPID%'
            ProgID = s 'ZelModbusDTM_Sensor.DTMCore.1'
            VersionIndependentProgID = s 'ZelModbusDTM_Sensor.DTMCore'
            ForceRemove 'Programmable'
            InprocServer32 = s '%MODULE%'
            {
                val ThreadingModel = s 'Apartment'
            }
            'TypeLib' = s '{774AFEFE-4B15-4063-A1B3-554EB640CAD9}'
        }
    }
}
)")

const platform::TypeLibInfo kTypeLib{
    LIBID_ZelModbusDTM_SensorLib, 1, 0, 0x0409, SYS_WIN32, L"ZelModbusDTM_Sensor 1.0 Type Library", {{IID_IDTMCore, L"IDTMCore"}}};
ZEL_TYPELIB_RESOURCE(1, kTypeLib)

} // namespace

// Puts the class into the object map that the module walks for the exports below. Its CLSID has to
// be the one script 102 writes: COM finds this DLL by that key and then asks DllGetClassObject for
// the same id.
OBJECT_ENTRY_AUTO(CLSID_DTMCore, CDTMCore)

STDAPI DllCanUnloadNow() { return _AtlModule.DllCanUnloadNow(); }
STDAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) { return _AtlModule.DllGetClassObject(rclsid, riid, ppv); }
STDAPI DllRegisterServer() { return _AtlModule.DllRegisterServer(); }
STDAPI DllUnregisterServer() { return _AtlModule.DllUnregisterServer(); }
