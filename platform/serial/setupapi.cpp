/*
 * Answers the device-information calls from a list of port names that is read once and kept behind
 * a handle. SetupDiGetClassDevsW takes the list and registers it, SetupDiEnumDeviceInfo turns an
 * index into a device number, and the property call turns that number back into a name. The list
 * is not read again, so device numbers keep their meaning until the handle is closed. Failing
 * calls leave their reason in the last error.
 */
#include "platform/serial/setupapi.h"

#include "platform/serial/portenumerator.h"

#include <cstring>
#include <string>
#include <vector>

namespace platform::serial {
namespace {

// The device set behind an HDEVINFO: an entry of the handle table.
class DeviceInfoSet : public KernelObject {
public:
    std::vector<std::wstring> friendlyNames;
};

} // namespace
} // namespace platform::serial

using platform::serial::DeviceInfoSet;

HDEVINFO SetupDiGetClassDevsW(const GUID* ClassGuid, LPCWSTR, HWND, DWORD Flags)
{
    // Only the walk over all classes is served; a class filter would need
    // class ids of devices, which the port list does not have.
    if (ClassGuid || !(Flags & DIGCF_ALLCLASSES) || (Flags & DIGCF_DEVICEINTERFACE)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    auto set = std::make_shared<DeviceInfoSet>();
    set->friendlyNames = platform::GetPortEnumerator()->FriendlyNames();
    SetLastError(NO_ERROR);
    return platform::RegisterHandle(set);
}

BOOL SetupDiEnumDeviceInfo(HDEVINFO DeviceInfoSet, DWORD MemberIndex, PSP_DEVINFO_DATA DeviceInfoData)
{
    // The leading :: is needed because the parameter DeviceInfoSet hides the class of the same
    // name.
    auto set = platform::LookupHandleAs<::DeviceInfoSet>(DeviceInfoSet);
    if (!set) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (!DeviceInfoData || DeviceInfoData->cbSize != sizeof(SP_DEVINFO_DATA)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (MemberIndex >= set->friendlyNames.size()) {
        SetLastError(ERROR_NO_MORE_ITEMS);
        return FALSE;
    }
    DeviceInfoData->ClassGuid = GUID{};
    // One more than the index, so that 0 can mean no device: index 0 gives DevInst 1, which the
    // property call reads back as friendlyNames[0].
    DeviceInfoData->DevInst = MemberIndex + 1;
    DeviceInfoData->Reserved = 0;
    return TRUE;
}

BOOL SetupDiGetDeviceRegistryPropertyW(HDEVINFO DeviceInfoSet, PSP_DEVINFO_DATA DeviceInfoData, DWORD Property,
                                       LPDWORD PropertyRegDataType, LPBYTE PropertyBuffer, DWORD PropertyBufferSize,
                                       LPDWORD RequiredSize)
{
    auto set = platform::LookupHandleAs<::DeviceInfoSet>(DeviceInfoSet);
    if (!set) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (!DeviceInfoData || DeviceInfoData->DevInst == 0 || DeviceInfoData->DevInst > set->friendlyNames.size() ||
        (!PropertyBuffer && PropertyBufferSize != 0)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const std::wstring& name = set->friendlyNames[DeviceInfoData->DevInst - 1];
    if ((Property != SPDRP_FRIENDLYNAME && Property != SPDRP_DEVICEDESC) || name.empty()) {
        SetLastError(ERROR_INVALID_DATA);
        return FALSE;
    }
    std::wstring value = name;
    if (Property == SPDRP_DEVICEDESC) {
        // The description is the name without its " (COMn)".
        auto open = value.rfind(L" (");
        // The last " (" is the place to cut, so "Adapter (A) (COM3)" becomes "Adapter (A)".
        if (open != std::wstring::npos)
            value.erase(open);
    }
    // In bytes and with the terminator: "USB Serial Port (COM3)" has 22 characters, so 23 are
    // counted, 92 bytes where wchar_t has four.
    const DWORD bytes = static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t));
    // Set before the buffer size is checked, so a call with a null buffer and size 0 fails below
    // but still learns the size.
    if (RequiredSize)
        *RequiredSize = bytes;
    if (PropertyRegDataType)
        *PropertyRegDataType = 1; // a registry string
    if (PropertyBufferSize < bytes) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    std::memcpy(PropertyBuffer, value.c_str(), bytes);
    return TRUE;
}

BOOL SetupDiDestroyDeviceInfoList(HDEVINFO DeviceInfoSet)
{
    // The typed lookup comes first, so that a handle it does not accept as a device set is not
    // closed here.
    if (!platform::LookupHandleAs<::DeviceInfoSet>(DeviceInfoSet) || !platform::CloseRegisteredHandle(DeviceInfoSet)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}
