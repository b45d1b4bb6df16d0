// The system's port list: the ports of the port map that exist, named from
// what sysfs says about their device, and the USB serial converters of
// /sys/class/tty.
#pragma once

#include "platform/serial/portenumerator.h"

#include <string>

namespace platform::serial {

class SystemPortEnumerator : public IPortEnumerator {
public:
    // `sysRoot` is the sysfs mount point; tests may point it elsewhere.
    explicit SystemPortEnumerator(std::string sysRoot = "/sys");
    std::vector<std::wstring> FriendlyNames() override;
    std::vector<UsbSerialDevice> UsbSerialDevices() override;

private:
    std::wstring DescriptionOf(const std::string& devicePath);
    std::string m_sysRoot;
};

} // namespace platform::serial
