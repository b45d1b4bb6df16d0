// The system's port list from libserialport: the ports of the port map that
// exist, named after their kind of device, and the USB serial converters
// with their vendor, product and serial number.
#pragma once

#include "platform/base/export.h"

#include "platform/serial/portenumerator.h"

#include <string>

namespace platform::serial {

class SystemPortEnumerator : public IPortEnumerator {
public:
    std::vector<std::wstring> FriendlyNames() override;
    std::vector<UsbSerialDevice> UsbSerialDevices() override;

    // The device name's description of a port's device path: "USB Serial
    // Port" for a USB serial converter, "USB Serial Device" for a USB modem
    // (ttyACM), "Virtual Serial Port" for a pseudo-terminal or a path the
    // system does not list, "Communications Port" otherwise.
    static std::wstring DescriptionOf(const std::string& devicePath);
};

} // namespace platform::serial
