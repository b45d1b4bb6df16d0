// Class activation: CoCreateInstance, CoGetClassObject, ProgIDs and the
// classes built into the layer.
//
// A class is found first among the built-in classes, then in the registry:
// HKCR\CLSID\{clsid}\InprocServer32 names the library, which is loaded
// once and never unloaded (LoadLibraryW), and its DllGetClassObject hands
// out the class factory. Only in-process servers exist here. A class that
// is not registered (REGDB_E_CLASSNOTREG), a library that cannot be loaded
// (CO_E_DLLNOTFOUND) or one without DllGetClassObject (CO_E_ERRORINDLL)
// fails with one log line on stderr; an unreadable registry gives
// REGDB_E_READREGDB. A library outside the one folder the process loads
// code from (LoadCodeOnlyFrom) is not opened: E_ACCESSDENIED, with an
// error info that names it.
#pragma once

#include "platform/base/export.h"

#include "platform/com/unknown.h"

#include <string>

#define CLSCTX_INPROC_SERVER 0x1
#define CLSCTX_INPROC_HANDLER 0x2
#define CLSCTX_LOCAL_SERVER 0x4
#define CLSCTX_REMOTE_SERVER 0x10
#define CLSCTX_INPROC (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER)
#define CLSCTX_SERVER (CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER)
#define CLSCTX_ALL (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER)

ZEL_PLATFORM_API HRESULT CoCreateInstance(REFCLSID rclsid, IUnknown* pUnkOuter, DWORD dwClsContext, REFIID riid, void** ppv);
HRESULT CoGetClassObject(REFCLSID rclsid, DWORD dwClsContext, void* pvReserved, REFIID riid, void** ppv);

// HKCR\<ProgID>\CLSID (following CurVer when the ProgID has no CLSID of
// its own), built-in classes first; CO_E_CLASSSTRING when unknown.
ZEL_PLATFORM_API HRESULT CLSIDFromProgID(LPCOLESTR lpszProgID, LPCLSID lpclsid);
// HKCR\CLSID\{clsid}\ProgID; the text is allocated with CoTaskMemAlloc.
// REGDB_E_CLASSNOTREG when the class has none.
ZEL_PLATFORM_API HRESULT ProgIDFromCLSID(REFCLSID clsid, LPOLESTR* lplpszProgID);
// In-process objects are always running: S_OK.
ZEL_PLATFORM_API HRESULT OleRun(LPUNKNOWN pUnknown);

namespace platform {

// Creates an object of a built-in class (aggregation as the class allows).
using CreateInstanceFn = HRESULT (*)(IUnknown* outer, REFIID riid, void** ppv);

// Classes implemented by the layer itself (the XML document and schema cache,
// ...). They are found by CLSID and ProgID without a registry entry; a static
// initialiser of the implementing file registers them.
void RegisterBuiltinClass(REFCLSID clsid, const wchar_t* progId, CreateInstanceFn create);
CreateInstanceFn FindBuiltinClass(REFCLSID clsid);
bool FindBuiltinProgId(const wchar_t* progId, CLSID& clsid);
// The ProgID of a built-in class; false when it is not one or has none.
bool FindBuiltinProgIdOf(REFCLSID clsid, std::wstring& progId);

} // namespace platform
