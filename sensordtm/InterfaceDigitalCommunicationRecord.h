// Values of the digital communication page (the sensor's own Modbus line).
#pragma once

#include "platform/com/bstr.h"

struct InterfaceDigitalCommunicationRecord {
    _bstr_t address = L"0";  // slave address, decimal
    _bstr_t baud = L"0";     // baud index, decimal
    _bstr_t baudUnit;        // "bit/s" once read
    _bstr_t parity = L"0";   // "0", "1" or "2"
    _bstr_t dataBits = L"0"; // "8" once read
    _bstr_t stopBits = L"0"; // "0" one stop bit, "2" two
    // The line format word as read: a write changes only the parity and
    // stop bits and keeps every other bit the sensor holds.
    ULONG formatWord = 0;
};
