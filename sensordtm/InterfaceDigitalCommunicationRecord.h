// Values of the digital communication page (the sensor's own Modbus line).
#pragma once

#include "platform/com/bstr.h"

// Every field is blank until the sensor gave it: a page whose read failed
// shows nothing it did not read.
struct InterfaceDigitalCommunicationRecord {
    _bstr_t address;  // slave address, decimal
    _bstr_t baud;     // baud index, decimal
    _bstr_t baudUnit; // "bit/s" once read
    _bstr_t parity;   // "0", "1" or "2"
    _bstr_t dataBits; // "8" once read
    _bstr_t stopBits; // "0" one stop bit, "2" two
    // The line format word as read: a write changes only the parity and
    // stop bits and keeps every other bit the sensor holds.
    ULONG formatWord = 0;
};
