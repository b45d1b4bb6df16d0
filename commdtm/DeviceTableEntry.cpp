/*
 * Merges one device into the bus address map in a single pass keyed by the device byte, so that
 * afterwards the map holds exactly one entry for that byte.
 */
#include "DeviceTableEntry.h"

DeviceTableEntry::DeviceTableEntry() : systemTag(L""), radioAddress(L""), deviceByte(0), modbusAddress(1) {}

void DeviceTableEntry::Put(std::vector<DeviceTableEntry>& map, const DeviceTableEntry& entry, bool modbusKnown)
{
    bool found = false;
    for (auto it = map.begin(); it != map.end();) {
        if (it->deviceByte != entry.deviceByte) {
            ++it;
        } else if (found) {
            // erase returns the element after the removed one, so the iterator must not be
            // advanced as well.
            it = map.erase(it);
        } else {
            found = true;
            if (modbusKnown)
                it->modbusAddress = entry.modbusAddress;
            if (entry.systemTag.length() > 0)
                it->systemTag = entry.systemTag;
            if (entry.radioAddress.length() > 0)
                it->radioAddress = entry.radioAddress;
            ++it;
        }
    }
    if (!found)
        map.push_back(entry);
}
