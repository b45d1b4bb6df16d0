// GUID texts and new GUIDs with the Windows names.
//
// Registry form: "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" (braces, upper
// case); the RPC form of UuidToStringW: 36 lower-case characters without
// braces.
#pragma once

#include "platform/base/export.h"

#include "platform/com/guid.h"
#include "platform/com/hresult.h"
#include "platform/com/taskmem.h"

using RPC_STATUS = LONG;
using RPC_WSTR = wchar_t*;
#define RPC_S_OK 0L
#define RPC_S_INVALID_STRING_UUID 1705L
#define RPC_S_OUT_OF_MEMORY 14L

// The text is allocated with CoTaskMemAlloc.
ZEL_PLATFORM_API HRESULT StringFromCLSID(REFCLSID rclsid, LPOLESTR* lplpsz);
HRESULT StringFromIID(REFIID rclsid, LPOLESTR* lplpsz);
// Writes the registry form; the characters written including the
// terminator (39), or 0 when cchMax is too small.
ZEL_PLATFORM_API int StringFromGUID2(REFGUID rguid, LPOLESTR lpsz, int cchMax);
// A braced GUID text, or a ProgID (looked up as CLSIDFromProgID does);
// CO_E_CLASSSTRING when it is neither.
ZEL_PLATFORM_TEST_API HRESULT CLSIDFromString(LPCOLESTR lpsz, LPCLSID pclsid);
// A braced GUID text only; E_INVALIDARG otherwise.
HRESULT IIDFromString(LPCOLESTR lpsz, IID* lpiid);

ZEL_PLATFORM_API HRESULT CoCreateGuid(GUID* pguid);
// A random (version 4) UUID.
ZEL_PLATFORM_API RPC_STATUS UuidCreate(UUID* Uuid);
// The text is freed with RpcStringFreeW.
ZEL_PLATFORM_API RPC_STATUS UuidToStringW(const UUID* Uuid, RPC_WSTR* StringUuid);
ZEL_PLATFORM_API RPC_STATUS RpcStringFreeW(RPC_WSTR* String);
