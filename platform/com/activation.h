// Class activation: CoCreateInstance and the classes built into the layer.
#pragma once

#include "platform/com/unknown.h"

#define CLSCTX_INPROC_SERVER 0x1
#define CLSCTX_INPROC_HANDLER 0x2
#define CLSCTX_LOCAL_SERVER 0x4
#define CLSCTX_INPROC (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER)
#define CLSCTX_SERVER (CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER)
#define CLSCTX_ALL (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER)

HRESULT CoCreateInstance(REFCLSID rclsid, IUnknown* pUnkOuter, DWORD dwClsContext, REFIID riid, void** ppv);
HRESULT CoGetClassObject(REFCLSID rclsid, DWORD dwClsContext, void* pvReserved, REFIID riid, void** ppv);

namespace platform {

// Creates an object of a built-in class (aggregation as the class allows).
using CreateInstanceFn = HRESULT (*)(IUnknown* outer, REFIID riid, void** ppv);

// Classes implemented by the layer itself (the XML document and schema cache,
// ...). They are found by CLSID and ProgID without a registry entry; a static
// initialiser of the implementing file registers them.
void RegisterBuiltinClass(REFCLSID clsid, const wchar_t* progId, CreateInstanceFn create);
CreateInstanceFn FindBuiltinClass(REFCLSID clsid);
bool FindBuiltinProgId(const wchar_t* progId, CLSID& clsid);

} // namespace platform
