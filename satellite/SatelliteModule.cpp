// The satellite server's module: its class, its registry script, the record
// of its type library (the framework's shared interfaces) and the entry
// points.
#include "satellite/ChannelDictionary.h"

namespace {

class CSatelliteModule : public CAtlDllModuleT<CSatelliteModule> {
public:
    DECLARE_LIBID(LIBID_VANTRELSATELLITE_01Lib)
};

// The one module object that the four entry points below hand their calls to.
CSatelliteModule _AtlModule;

// Lists the class in the module's object map, which is how DllGetClassObject finds its factory and
// registration finds its script. That script is resource 101, the number CChannelDictionary
// declares, so the two must agree.
OBJECT_ENTRY_AUTO(CLSID_ChannelDictionary, CChannelDictionary)

ZEL_REGISTRY_RESOURCE(101, LR"(
HKCR
{
    VantrelSatellite_01.ChannelDictionary.1 = s 'ChannelDictionary Class'
    {
        CLSID = s '{F7A009BA-69ED-4B35-B042-807B24048C47}'
    }
    VantrelSatellite_01.ChannelDictionary = s 'ChannelDictionary Class'
    {
        CLSID = s '{F7A009BA-69ED-4B35-B042-807B24048C47}'
        CurVer = s 'VantrelSatellite_01.ChannelDictionary.1'
    }
    NoRemove CLSID
    {
        ForceRemove {F7A009BA-69ED-4B35-B042-807B24048C47} = s 'ChannelDictionary Class'
        {
            ProgID = s 'VantrelSatellite_01.ChannelDictionary.1'
            VersionIndependentProgID = s 'VantrelSatellite_01.ChannelDictionary'
            InprocServer32 = s '%MODULE%'
            {
                val ThreadingModel = s 'Both'
            }
            TypeLib = s '{90E0553B-4885-477C-8EE7-84552EB7216D}'
        }
    }
}
)")

const platform::TypeLibInfo kTypeLib{LIBID_VANTRELSATELLITE_01Lib,
                                     platform::kSatelliteLibraryMajorVersion,
                                     platform::kSatelliteLibraryMinorVersion,
                                     0,
                                     SYS_WIN32,
                                     L"VantrelSatellite_01 1.0 Type Library",
                                     {{uuidof<IDTMBaseServices>(), L"IDTMBaseServices"},
                                      {uuidof<IChannelConfiguration>(), L"IChannelConfiguration"},
                                      {uuidof<ILinkedDTMList>(), L"ILinkedDTMList"},
                                      {uuidof<IUpdateUI>(), L"IUpdateUI"},
                                      {uuidof<IChannelCollection>(), L"IChannelCollection"},
                                      {uuidof<IChannelDictionaryAdmin>(), L"IChannelDictionaryAdmin"}}};
// Of the six interfaces recorded, CChannelDictionary implements the last two.
ZEL_TYPELIB_RESOURCE(1, kTypeLib)

} // namespace

// Answers S_OK only while no object or server lock is left, so a dictionary still referenced keeps
// the DLL loaded.
STDAPI DllCanUnloadNow() { return _AtlModule.DllCanUnloadNow(); }
// A class id that is not in the object map gets CLASS_E_CLASSNOTAVAILABLE.
STDAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) { return _AtlModule.DllGetClassObject(rclsid, riid, ppv); }
// Runs the script with %MODULE% replaced by this DLL's path, so a moved DLL has to be registered
// again.
STDAPI DllRegisterServer() { return _AtlModule.DllRegisterServer(); }
// Runs the same script to remove its keys; NoRemove spares the shared CLSID key, and only the
// class's own key under it goes.
STDAPI DllUnregisterServer() { return _AtlModule.DllUnregisterServer(); }
