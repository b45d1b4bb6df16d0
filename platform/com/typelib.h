// Registration records of type libraries and component categories.
//
// There are no binary type libraries here: a module describes its library
// with a TypeLibInfo (id, version, locale, the automation interfaces it
// declares), and the registration functions write the records the system
// keeps for one:
//   TypeLib\{libid}\<major.minor> = help text
//       \<lcid>\win32 = module path, \FLAGS = "0", \HELPDIR = help folder
//   Interface\{iid} = interface name
//       \ProxyStubClsid32, \ProxyStubClsid = the automation marshaller
//       \TypeLib = {libid}, value Version = "<major.minor>"
// (versions and locale in hexadecimal) under HKLM\Software\Classes, or under
// HKCU\Software\Classes for the ...ForUser variants. Unregistering removes
// the version key (and the library key when no version is left) and every
// Interface key that names this library and version; a library that is not
// registered gives TYPE_E_REGISTRYACCESS.
#pragma once

#include "platform/base/export.h"

#include "platform/com/guid.h"
#include "platform/com/hresult.h"

#include <vector>

enum SYSKIND { SYS_WIN16 = 0, SYS_WIN32 = 1, SYS_MAC = 2, SYS_WIN64 = 3 };

using CATID = GUID;
using REFCATID = const CATID&;

namespace platform {

struct TypeLibInterface {
    IID iid;
    const wchar_t* name;
};

struct TypeLibInfo {
    GUID libid;
    WORD majorVersion;
    WORD minorVersion;
    LCID lcid;
    SYSKIND syskind;
    const wchar_t* helpString;
    std::vector<TypeLibInterface> interfaces;
};

// The class id of the automation marshaller named by ProxyStubClsid32.
inline constexpr GUID CLSID_AutomationMarshaller = MakeGuid("00020424-0000-0000-C000-000000000046");

// Component categories a class implements:
// CLSID\{clsid}\Implemented Categories\{catid} under HKEY_CLASSES_ROOT (or
// HKCU\Software\Classes when perUser). Unregistering removes the category
// keys, and the "Implemented Categories" key when it is then empty.
ZEL_PLATFORM_API HRESULT RegisterClassImplCategories(REFCLSID rclsid, ULONG cCategories, const CATID* rgcatid, bool perUser = false);
ZEL_PLATFORM_API HRESULT UnRegisterClassImplCategories(REFCLSID rclsid, ULONG cCategories, const CATID* rgcatid, bool perUser = false);

} // namespace platform

ZEL_PLATFORM_API HRESULT RegisterTypeLib(const platform::TypeLibInfo* ptlib, LPCOLESTR szFullPath, LPCOLESTR szHelpDir);
ZEL_PLATFORM_API HRESULT RegisterTypeLibForUser(const platform::TypeLibInfo* ptlib, LPCOLESTR szFullPath, LPCOLESTR szHelpDir);
ZEL_PLATFORM_API HRESULT UnRegisterTypeLib(REFGUID libID, WORD wVerMajor, WORD wVerMinor, LCID lcid, SYSKIND syskind);
ZEL_PLATFORM_API HRESULT UnRegisterTypeLibForUser(REFGUID libID, WORD wVerMajor, WORD wVerMinor, LCID lcid, SYSKIND syskind);
