// ZelModbusDTM_Interface: registers the type library of the device DTM's
// private interface, I_DTM_ZEL_OnlineFunctions. It serves no classes.
#include "interfaces/I_DTM_ZEL_OnlineFunctions.h"
#include "interfaces/TypeLibServerModule.h"

namespace {

class CZelModbusDTM_InterfaceModule : public CTypeLibServerModule<CZelModbusDTM_InterfaceModule> {
public:
    DECLARE_LIBID(LIBID_ZelModbusDTM_InterfaceLib)
    DECLARE_REGISTRY_APPID_RESOURCEID(101, "{8EF199B5-E3D4-4F1E-A085-FA8D64597657}")
};

CZelModbusDTM_InterfaceModule _AtlModule;

// Nothing to write besides the type library.
ZEL_REGISTRY_RESOURCE(101, LR"(
HKCR
{
}
)")

const platform::TypeLibInfo kTypeLib{LIBID_ZelModbusDTM_InterfaceLib,
                                     1,
                                     0,
                                     0x0409,
                                     SYS_WIN32,
                                     L"ZelModbusDTM_InterfaceLib",
                                     {{IID_I_DTM_ZEL_OnlineFunctions, L"I_DTM_ZEL_OnlineFunctions"}}};
ZEL_TYPELIB_RESOURCE(1, kTypeLib)

} // namespace

STDAPI DllCanUnloadNow() { return _AtlModule.DllCanUnloadNow(); }
STDAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) { return _AtlModule.DllGetClassObject(rclsid, riid, ppv); }
STDAPI DllRegisterServer() { return _AtlModule.DllRegisterServer(); }
STDAPI DllUnregisterServer() { return _AtlModule.DllUnregisterServer(); }
STDAPI DllInstall(BOOL bInstall, LPCWSTR pszCmdLine) { return _AtlModule.DllInstall(bInstall, pszCmdLine); }
