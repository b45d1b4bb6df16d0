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
#include "TextList.h"

#include <initializer_list>
#include <string>
#include <vector>

class IDeviceCore;

class ModbusHandler {
public:
    // Keeps the core and its Modbus client and copies the DTM's system tag.
    explicit ModbusHandler(IRegisterAccessCore* core);
    // The same; with the device core, sensor verification is available.
    explicit ModbusHandler(IDeviceCore* core);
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

    // Results of VerifySensor.
    static constexpr int kSameSensor = 0;
    static constexpr int kSensorChanged = 1;
    static constexpr int kNoSensor = 2;

    // Finds out which sensor answers, keeps its identity in the core's
    // sensor identity and sends its identification to the user interfaces
    // (notification 40). kSameSensor: the sensor already identified;
    // kSensorChanged: identified anew (part number or operator level
    // changed); kNoSensor: no answer or an unsupported sensor. Dialogs and
    // error messages to the frame only when interactive. Leaves the
    // connection as it found it. Only a missing communication provider
    // (CBaseException 528) escapes as a failure.
    int VerifySensor(bool interactive);
    // Reads the sensor's 32 unit names into the sensor identity, with
    // progress notifications 50; an entry that cannot be read stays empty
    // and is reported as a status text and a failure notice.
    void LoadUnitTexts();

    // The operator level letter of an access mask: 0xC "A", 0x30 "S",
    // 0xC0 "D", 0x300 "H", any other value "U".
    static _bstr_t OperatorMaskToLevel(ULONG accessMask);

private:
    IDeviceCore& DeviceCore();
    // LoadUnitTexts into `names`: true when every entry was read.
    bool ReadUnitTexts(TextList<32>& names);
    void Notify(LONG kind, const _bstr_t& text);
    _bstr_t ResourcePath(const _bstr_t& file);
    // The identification line (its fields joined) to every control; each
    // picture of it (the fields at `pictures`) that cannot be shown is said
    // in a failure notice, the file and why, rather than left out of the
    // band without a word.
    void NotifyIdentification(const std::vector<std::wstring>& fields, std::initializer_list<std::size_t> pictures);

    IRegisterAccessCore* m_core;
    IDeviceCore* m_deviceCore;
    ITalModbusAccessSynchron* m_access;
    _bstr_t m_systemTag;
};
