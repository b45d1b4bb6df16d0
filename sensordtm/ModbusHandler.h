// The pages' access to the sensor's holding registers, built on the stack
// from the device core for one page operation. Register numbers are 1-based:
// the wire address is the register number minus 1 (register 1032 goes on
// the wire as address 1031). Every failure of the Modbus client passes
// through unchanged (see ITalModbusAccessSynchron.h).
//
// Used only on the device core's command worker thread; no lock.
#pragma once

#include "IRegisterAccessCore.h"
#include "ModbusData.h"

class ModbusHandler {
public:
    // Keeps the core and its Modbus client and copies the DTM's system tag.
    explicit ModbusHandler(IRegisterAccessCore* core);
    ~ModbusHandler();

    // Opens the connection unless it is open; nothing for the Bluetooth
    // sensor, whose connection lives as long as the DTM is online.
    void Connect();
    // Closes the connection when it is open; nothing for the Bluetooth
    // sensor.
    void Disconnect();

    // count registers from the register number; the cursor of the result
    // is 0.
    ModbusData ReadRegisters(int registerNumber, int count);
    // All of the data (two bytes per register) from the register number;
    // the cursor is ignored.
    void WriteRegisters(int registerNumber, ModbusData data);

    // The unit of the lowest set bit of the mask (bit i: entry i of the
    // sensor's unit table); "" for a mask without a set bit.
    _bstr_t GetUnitText(ULONG unitMask);

    // The operator level letter of an access mask: 0xC "A", 0x30 "S",
    // 0xC0 "D", 0x300 "H", any other value "U".
    static _bstr_t OperatorMaskToLevel(ULONG accessMask);

private:
    IRegisterAccessCore* m_core;
    ITalModbusAccessSynchron* m_access;
    _bstr_t m_systemTag;
};
