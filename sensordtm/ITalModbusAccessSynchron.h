// What the pages' register access needs of the device DTM's synchronous
// Modbus client: blocking connect, disconnect, read and write of the
// connected sensor's holding registers through the parent channel.
// CTalModbusAccessSynchron implements it; tests put a fake in its place.
//
// Addresses here are wire addresses (0-based). Register contents travel as
// hexadecimal text, two digits per byte in wire order, four per register.
//
// Every operation blocks the calling thread (the device core's command
// worker) until the response arrived or the communication was aborted, and
// reports failures as exceptions:
//   CBaseException 528 "Class is not initialized" - no communication provider
//   CBaseException 563 "FDT communication error"  - message: the response document
//   CBaseException 568 "No response available"    - message: the wait result
//       "0" time-out, "1" provider released, "2" another request waiting,
//       "3" aborted
//   CModBusException                               - a Modbus exception response
//   the provider's own CBaseException              - request refused
#pragma once

#include "platform/com/bstr.h"

class ITalModbusAccessSynchron {
public:
    // Failure codes (CBaseException) of the operations.
    static constexpr WORD kErrorNotInitialized = 528;
    static constexpr WORD kErrorCommunication = 563;
    static constexpr WORD kErrorNoResponse = 568;

    // Results of the response wait, carried as text in the message of 568.
    enum WaitResult : LONG { WaitTimeout = 0, WaitReleased = 1, WaitBusy = 2, WaitDelivered = 3 };

    virtual ~ITalModbusAccessSynchron() = default;

    // True while the DTM is online with its parent channel.
    virtual bool IsConnected() = 0;
    // Opens the FDT connection to the sensor at the slave address.
    virtual void Connect(const _bstr_t& systemTag, int deviceTypeIndex, const _bstr_t& tcpAddress, USHORT tcpPort, BYTE slaveAddress) = 0;
    virtual void Disconnect() = 0;
    // quantity registers from the wire address startAddress, as hexadecimal
    // text (each register high byte first).
    virtual _bstr_t ReadHoldingRegisters(int startAddress, int quantity) = 0;
    // The registers given as hexadecimal text, from the wire address
    // outputAddress; the number of registers follows from the text.
    virtual void WriteMultipleRegisters(int outputAddress, const _bstr_t& registerValues) = 0;
};
