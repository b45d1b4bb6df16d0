/*
 * Walks the present devices and reads one property of each in two steps, first its size, then its
 * text.
 */
#include "CollectDeviceProperty.h"

#include "platform/serial/setupapi.h"

#include <vector>

LONG CollectDeviceProperty(DWORD property, std::list<_bstr_t>& names)
{
    HDEVINFO devices = SetupDiGetClassDevsW(nullptr, nullptr, nullptr, DIGCF_ALLCLASSES | DIGCF_PRESENT);
    if (devices == INVALID_HANDLE_VALUE)
        return 1;
    SP_DEVINFO_DATA device{};
    device.cbSize = sizeof device;
    for (DWORD index = 0; SetupDiEnumDeviceInfo(devices, index, &device); ++index) {
        DWORD type = 0;
        DWORD size = 0;
        // Without a buffer this call fails and reports the size needed; success means there is
        // nothing to fetch.
        if (SetupDiGetDeviceRegistryPropertyW(devices, &device, property, &type, nullptr, 0, &size))
            continue;
        std::vector<BYTE> buffer;
        bool read = false;
        // Goes round again when the value has grown since its size was asked; another error skips
        // the device.
        while (!read && GetLastError() == ERROR_INSUFFICIENT_BUFFER) {
            buffer.assign(2 * static_cast<std::size_t>(size) + sizeof(wchar_t), 0);
            read = SetupDiGetDeviceRegistryPropertyW(devices, &device, property, &type, buffer.data(),
                                                     static_cast<DWORD>(buffer.size() - sizeof(wchar_t)), &size) != FALSE;
        }
        // The buffer was zero-filled and is larger than the text, so the text
        // ends inside it.
        if (read)
            names.push_back(_bstr_t(reinterpret_cast<const wchar_t*>(buffer.data())));
    }
    // Taken before the device list is destroyed, since that call may change the last error.
    DWORD last = GetLastError();
    SetupDiDestroyDeviceInfoList(devices);
    return last == 0 || last == ERROR_NO_MORE_ITEMS ? 0 : 1;
}
