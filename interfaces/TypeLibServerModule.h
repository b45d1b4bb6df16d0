// The in-process server module of a type-library server: no classes, only
// a type library (resource 1) and an empty registry script (resource 101)
// that it registers, machine-wide or for the current user.
//
//   class CMyModule : public CTypeLibServerModule<CMyModule> {
//   public:
//       DECLARE_LIBID(LIBID_MyLib)
//       DECLARE_REGISTRY_APPID_RESOURCEID(101, "{...}")
//   };
//
// Every entry point reports only through its result; nothing is logged.
//
// ZEL_TYPELIB_SERVER writes the whole of such a server for one interface.
#pragma once

#include "platform/com/com.h"

template <class T>
class CTypeLibServerModule : public CAtlDllModuleT<T> {
public:
    // Registers (install true) or unregisters the server: for the current
    // user only when the command line is exactly "user" in any case, else
    // machine-wide. A failed registration is rolled back by an
    // unregistration and its own failure is returned.
    //
    // The registration mode holds for this call only: our modules stay
    // loaded for the life of the process, so a mode left switched on would
    // turn a later machine-wide registration into a per-user one.
    HRESULT DllInstall(BOOL install, LPCWSTR commandLine)
    {
        bool previous = false;
        AtlGetPerUserRegistration(&previous);
        if (IsUserCommandLine(commandLine))
            AtlSetPerUserRegistration(true);
        T* module = static_cast<T*>(this);
        HRESULT hr;
        if (!install) {
            hr = module->DllUnregisterServer();
        } else {
            hr = module->DllRegisterServer();
            if (FAILED(hr))
                module->DllUnregisterServer();
        }
        AtlSetPerUserRegistration(previous);
        return hr;
    }

    static bool IsUserCommandLine(LPCWSTR commandLine)
    {
        return commandLine && platform::EqualsIgnoreCaseAscii(commandLine, L"user");
    }
};

// A type-library server for one interface: the module, its empty registry
// script, the type library (version 1.0, English, 32-bit) and the module's
// entry points. Once per deliverable, at namespace scope.
#define ZEL_TYPELIB_SERVER(Module, libid, appid, libName, iid, interfaceName)                                  \
    namespace {                                                                                                \
    class Module : public CTypeLibServerModule<Module> {                                                       \
    public:                                                                                                    \
        DECLARE_LIBID(libid)                                                                                   \
        DECLARE_REGISTRY_APPID_RESOURCEID(101, appid)                                                          \
    };                                                                                                         \
    Module _AtlModule;                                                                                         \
    /* Nothing to write besides the type library. */                                                           \
    ZEL_REGISTRY_RESOURCE(101, L"\nHKCR\n{\n}\n")                                                               \
    const platform::TypeLibInfo kTypeLib{libid, 1, 0, 0x0409, SYS_WIN32, libName, {{iid, interfaceName}}};     \
    ZEL_TYPELIB_RESOURCE(1, kTypeLib)                                                                          \
    }                                                                                                          \
    STDAPI DllCanUnloadNow() { return _AtlModule.DllCanUnloadNow(); }                                         \
    STDAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv)                                        \
    {                                                                                                          \
        return _AtlModule.DllGetClassObject(rclsid, riid, ppv);                                                \
    }                                                                                                          \
    STDAPI DllRegisterServer() { return _AtlModule.DllRegisterServer(); }                                     \
    STDAPI DllUnregisterServer() { return _AtlModule.DllUnregisterServer(); }                                 \
    STDAPI DllInstall(BOOL bInstall, LPCWSTR pszCmdLine) { return _AtlModule.DllInstall(bInstall, pszCmdLine); }
