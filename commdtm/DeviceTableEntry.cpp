#include "DeviceTableEntry.h"

DeviceTableEntry::DeviceTableEntry() : systemTag(L""), radioAddress(L""), deviceByte(0), modbusAddress(1) {}
