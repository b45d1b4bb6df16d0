// One device behind a wireless adapter, as the bus scan found it.
#pragma once

#include "platform/com/bstr.h"

class DeviceTableEntry {
public:
    DeviceTableEntry();

    _bstr_t systemTag;    // of the child DTM created for the device
    _bstr_t radioAddress; // "0x" and two upper-case digits per byte
    BYTE deviceByte;      // the device's entry in the adapter's list
    BYTE modbusAddress;   // the sensor's own address behind the adapter
};
