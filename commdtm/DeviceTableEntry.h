// One device behind a wireless adapter, as the bus scan found it.
#pragma once

#include "platform/com/bstr.h"

#include <vector>

class DeviceTableEntry {
public:
    DeviceTableEntry();

    _bstr_t systemTag;    // of the child DTM created for the device
    _bstr_t radioAddress; // "0x" and two upper-case digits per byte
    BYTE deviceByte;      // the device's entry in the adapter's list
    BYTE modbusAddress;   // the sensor's own address behind the adapter

    // Puts the entry into the map: the first entry of its device byte is
    // updated (its Modbus address; the system tag and radio address when
    // the new entry has them), any further one of that byte removed; or the
    // entry is appended. Without `modbusKnown` (a link that does not tell
    // it) an entry already there keeps its Modbus address.
    static void Put(std::vector<DeviceTableEntry>& map, const DeviceTableEntry& entry, bool modbusKnown);
};
