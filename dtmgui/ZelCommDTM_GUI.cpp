// ZelCommDTM_GUI: the communication DTM's user-interface control as an
// in-process server. One creatable class, RfView, its registry scripts and
// its type library. The control's only interface of its own has no methods,
// so there is no marshalling code of it to register.
#include "ControlRegistration.h"
#include "ControlResources.h"
#include "RfView.h"

#include "platform/com/atlmodule.h"

namespace {

class CZelCommDTM_GUIModule : public CAtlDllModuleT<CZelCommDTM_GUIModule> {
public:
    DECLARE_LIBID(LIBID_ZelCommDTM_GUILib)
    DECLARE_REGISTRY_APPID_RESOURCEID(101, ZELCOMMDTM_GUI_APPID)
};

CZelCommDTM_GUIModule _AtlModule;

const std::wstring kAppIdScript = controlregistration::AppIdScript(L"ZelCommDTM_GUI");
const std::wstring kClassScript = controlregistration::ClassScript(L"ZelCommDTM_GUI", L"RfView", L"{1B42F8AB-B95C-45F7-80CB-E6FBB14165C5}",
                                                                   L"{40B142B6-BC61-453D-AB02-368FE787DD64}");
ZEL_REGISTRY_RESOURCE(101, kAppIdScript.c_str())
ZEL_REGISTRY_RESOURCE(103, kClassScript.c_str())

const platform::TypeLibInfo kTypeLib{
    LIBID_ZelCommDTM_GUILib, 1, 0, 0, SYS_WIN32, L"ZelCommDTM_GUI 1.0 Type Library", {{uuidof<IRfView>(), L"IRfView"}}};
ZEL_TYPELIB_RESOURCE(1, kTypeLib)

// Bitmap 102 (the toolbox picture).
const bool kResources = [] {
    controlresources::Add();
    return true;
}();

} // namespace

OBJECT_ENTRY_AUTO(CLSID_RfView, CRfView)

STDAPI DllCanUnloadNow() { return _AtlModule.DllCanUnloadNow(); }
STDAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) { return _AtlModule.DllGetClassObject(rclsid, riid, ppv); }
STDAPI DllRegisterServer() { return _AtlModule.DllRegisterServer(); }
STDAPI DllUnregisterServer() { return _AtlModule.DllUnregisterServer(); }
