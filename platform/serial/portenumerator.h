// The serial ports present, as the port list of the serial settings page
// needs them: device names in the form "<description> (COMn)" as the device
// manager lists them, and the USB serial converters with their COM numbers.
//
// The system's enumerator builds both from the port map and libserialport;
// tests install a scripted one (scriptedportenumerator.h) with
// SetPortEnumerator.
#pragma once

#include "platform/base/export.h"

#include <memory>
#include <string>
#include <vector>

namespace platform {

struct UsbSerialDevice {
    std::wstring description;  // product text of the converter
    std::wstring serialNumber; // empty when the converter has none
    std::wstring location;     // USB location ("bus-address")
    unsigned comPort = 0;      // 0 when no COM port maps to it
    unsigned vendorId = 0;     // USB vendor and product id, 0 when unknown
    unsigned productId = 0;
    std::wstring manufacturer;
};

class IPortEnumerator {
public:
    virtual ~IPortEnumerator() = default;
    // Device names of the present devices, such as "USB Serial Port (COM5)".
    virtual std::vector<std::wstring> FriendlyNames() = 0;
    // The USB serial converters present.
    virtual std::vector<UsbSerialDevice> UsbSerialDevices() = 0;
};

// The enumerator in use: the one given to SetPortEnumerator, else the
// system's. SetPortEnumerator(nullptr) goes back to the system's.
ZEL_PLATFORM_API std::shared_ptr<IPortEnumerator> GetPortEnumerator();
ZEL_PLATFORM_API void SetPortEnumerator(std::shared_ptr<IPortEnumerator> enumerator);

} // namespace platform
