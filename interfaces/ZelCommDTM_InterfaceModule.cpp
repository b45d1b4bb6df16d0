// ZelCommDTM_Interface: registers the type library of the communication
// DTM's private interface, I_ZelCommDTM_Interface. It serves no classes.
#include "interfaces/I_ZelCommDTM_Interface.h"
#include "interfaces/TypeLibServerModule.h"

namespace {

class CZelCommDTM_InterfaceModule : public CTypeLibServerModule<CZelCommDTM_InterfaceModule> {
public:
    DECLARE_LIBID(LIBID_ZelCommDTM_InterfaceLib)
    DECLARE_REGISTRY_APPID_RESOURCEID(101, "{071196B5-3EF9-4BC1-B5AF-0FD49ACAF02C}")
};

CZelCommDTM_InterfaceModule _AtlModule;

// Nothing to write besides the type library.
ZEL_REGISTRY_RESOURCE(101, LR"(
HKCR
{
}
)")

const platform::TypeLibInfo kTypeLib{LIBID_ZelCommDTM_InterfaceLib,
                                     1,
                                     0,
                                     0x0409,
                                     SYS_WIN32,
                                     L"ZelCommDTM_InterfaceLib",
                                     {{IID_I_ZelCommDTM_Interface, L"I_ZelCommDTM_Interface"}}};
ZEL_TYPELIB_RESOURCE(1, kTypeLib)

} // namespace

STDAPI DllCanUnloadNow() { return _AtlModule.DllCanUnloadNow(); }
STDAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) { return _AtlModule.DllGetClassObject(rclsid, riid, ppv); }
STDAPI DllRegisterServer() { return _AtlModule.DllRegisterServer(); }
STDAPI DllUnregisterServer() { return _AtlModule.DllUnregisterServer(); }
STDAPI DllInstall(BOOL bInstall, LPCWSTR pszCmdLine) { return _AtlModule.DllInstall(bInstall, pszCmdLine); }
