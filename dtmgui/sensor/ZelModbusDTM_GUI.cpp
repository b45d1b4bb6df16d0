// ZelModbusDTM_GUI: the device DTM's user-interface control as an
// in-process server. One creatable class, ZELmodbusView, its registry scripts and
// its type library. The control's only interface of its own has no methods,
// so there is no marshalling code of it to register.
#include "ControlRegistration.h"
#include "ControlResources.h"
#include "ZELmodbusView.h"

#include "platform/com/atlmodule.h"

namespace {

class CZelModbusDTM_GUIModule : public CAtlDllModuleT<CZelModbusDTM_GUIModule> {
public:
    DECLARE_LIBID(LIBID_ZelModbusDTM_GUILib)
    DECLARE_REGISTRY_APPID_RESOURCEID(101, ZELMODBUSDTM_GUI_APPID)
};

CZelModbusDTM_GUIModule _AtlModule;

const std::wstring kAppIdScript = controlregistration::AppIdScript(L"ZelModbusDTM_GUI");
const std::wstring kClassScript = controlregistration::ClassScript(L"ZelModbusDTM_GUI", L"ZELmodbusView", L"{32E5ABD8-D0B2-43F5-BD33-18CF7F93C379}",
                                                                   L"{38AA90CB-E30A-44A1-9636-D4DD9C4F0B9D}");
ZEL_REGISTRY_RESOURCE(101, kAppIdScript.c_str())
ZEL_REGISTRY_RESOURCE(103, kClassScript.c_str())

const platform::TypeLibInfo kTypeLib{
    LIBID_ZelModbusDTM_GUILib, 1, 0, 0, SYS_WIN32, L"ZelModbusDTM_GUI 1.0 Type Library", {{uuidof<IZELmodbusView>(), L"IZELmodbusView"}}};
ZEL_TYPELIB_RESOURCE(1, kTypeLib)

// Bitmap 102 (the toolbox picture).
const bool kResources = [] {
    controlresources::Add();
    return true;
}();

} // namespace

OBJECT_ENTRY_AUTO(CLSID_ZELmodbusView, CZELmodbusView)

STDAPI DllCanUnloadNow() { return _AtlModule.DllCanUnloadNow(); }
STDAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) { return _AtlModule.DllGetClassObject(rclsid, riid, ppv); }
STDAPI DllRegisterServer() { return _AtlModule.DllRegisterServer(); }
STDAPI DllUnregisterServer() { return _AtlModule.DllUnregisterServer(); }
