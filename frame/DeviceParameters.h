// What the frame reads and changes in a device DTM's parameter document:
// the Modbus slave address in its bus information
// (BusInformation/UserDefinedBus/mb:ModbusSerial/@slaveAddress) and its tag
// (DtmDevice/@fdt:tag), the caption under which the project shows it.
#pragma once

#include <string>

namespace frame {

class DeviceParameters {
public:
    // FrameError when the document is no XML or has no serial Modbus bus
    // information.
    static unsigned BusAddress(const std::wstring& parameters);
    // The document with another slave address.
    static std::wstring WithBusAddress(const std::wstring& parameters, unsigned address);
    // Empty when the document has none.
    static std::wstring Caption(const std::wstring& parameters);
};

} // namespace frame
