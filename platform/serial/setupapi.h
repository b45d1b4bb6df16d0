// The device-information calls with which the communication DTM lists the
// device names of all present devices. The set holds the names that the
// port enumerator in use (portenumerator.h) gives at the time of the call.
#pragma once

#include "platform/base/export.h"

#include "platform/base/handles.h"
#include "platform/com/guid.h"

using HDEVINFO = void*;

struct SP_DEVINFO_DATA {
    DWORD cbSize;
    GUID ClassGuid;
    DWORD DevInst;
    ULONG_PTR Reserved;
};
using PSP_DEVINFO_DATA = SP_DEVINFO_DATA*;

#define DIGCF_DEFAULT 0x01u
#define DIGCF_PRESENT 0x02u
#define DIGCF_ALLCLASSES 0x04u
#define DIGCF_PROFILE 0x08u
#define DIGCF_DEVICEINTERFACE 0x10u

#define SPDRP_DEVICEDESC 0x00u
#define SPDRP_FRIENDLYNAME 0x0Cu

// A snapshot of the present devices; INVALID_HANDLE_VALUE on failure.
ZEL_PLATFORM_API HDEVINFO SetupDiGetClassDevsW(const GUID* ClassGuid, LPCWSTR Enumerator, HWND hwndParent, DWORD Flags);
// Device `MemberIndex` of the set; fails with ERROR_NO_MORE_ITEMS past the end.
ZEL_PLATFORM_API BOOL SetupDiEnumDeviceInfo(HDEVINFO DeviceInfoSet, DWORD MemberIndex, PSP_DEVINFO_DATA DeviceInfoData);
// A property as a zero-terminated wide text (type 1, a registry string).
// A buffer that is too small fails with ERROR_INSUFFICIENT_BUFFER and the
// size in bytes in *RequiredSize; a device without the property fails with
// ERROR_INVALID_DATA.
ZEL_PLATFORM_API BOOL SetupDiGetDeviceRegistryPropertyW(HDEVINFO DeviceInfoSet, PSP_DEVINFO_DATA DeviceInfoData, DWORD Property,
                                       LPDWORD PropertyRegDataType, LPBYTE PropertyBuffer, DWORD PropertyBufferSize,
                                       LPDWORD RequiredSize);
ZEL_PLATFORM_API BOOL SetupDiDestroyDeviceInfoList(HDEVINFO DeviceInfoSet);
