// Register transfer to a device's Modbus registers. Register buffers hold
// 16-bit registers, high byte first, two bytes per register.
#pragma once

#include "BinaryData.h"
#include "CommandResult.h"

class IModbusDriver {
public:
    virtual ~IModbusDriver();
    // Reads count registers into `registers` (which then holds 2 * count
    // bytes). function is put on the wire unchanged (3 or 4).
    virtual CommandResult Read(BYTE function, BYTE busAddress, WORD startAddress, WORD count, CBinaryData& registers) = 0;
    // Writes the first 2 * count bytes of `registers` (function 16).
    virtual CommandResult Write(BYTE function, BYTE busAddress, WORD startAddress, WORD count, const CBinaryData& registers) = 0;
};
