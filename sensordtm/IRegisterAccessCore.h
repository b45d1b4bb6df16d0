// The device core as the register access and its helpers see it: the one
// synchronous Modbus client, the device type and bus address of the sensor,
// the DTM's system tag, the unit table of the connected sensor and the
// status notifications to the open user interfaces. CDTMCoreImpl implements
// it; tests put a fake in its place.
#pragma once

#include "ITalModbusAccessSynchron.h"

class IRegisterAccessCore {
public:
    // Notification: what the running work could not do, in words, beside
    // its status text (60). Controls do not read it; a frame that works the
    // pages by script learns from it that the work fell short.
    static constexpr LONG kFailureNotice = 62;

    // Device-type indexes.
    static constexpr LONG kSerialSensor = 0;
    static constexpr LONG kWirelessSensor = 1;
    static constexpr LONG kBluetoothSensor = 2;

    virtual ~IRegisterAccessCore() = default;

    virtual ITalModbusAccessSynchron& GetModbusAccess() = 0;
    // 0 Modbus sensor on a serial line, 1 behind a wireless link,
    // 2 Bluetooth wireless sensor.
    virtual LONG GetDeviceTypeIndex() = 0;
    // The sensor's address from the bus information.
    virtual BYTE GetSlaveAddress() = 0;
    virtual _bstr_t GetTcpAddress() = 0;
    virtual USHORT GetTcpPort() = 0;
    // The DTM's system tag (empty before the frame set it).
    virtual _bstr_t GetDtmSystemTag() = 0;
    // Entry index (0 to 31) of the sensor's unit table.
    virtual _bstr_t GetUnitName(int index) = 0;
    // Queues a notification (kind, text) for every registered user
    // interface and returns at once; never fails towards the caller.
    virtual void NotifyUserInterfaces(LONG kind, const _bstr_t& text) = 0;
    // Whether the page action that runs now (between its notifications 24
    // and 22) has sent a failure notice (62): a later pass of it that
    // succeeds then leaves the status line to that failure. False outside
    // an action, and for a core that does not follow them.
    virtual bool ActionFailed() { return false; }
};
