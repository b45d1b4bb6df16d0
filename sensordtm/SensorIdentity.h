// The connected sensor as sensor verification found it. Held by the device
// core; every page and the navigation tree read it. Written only on the
// command worker, under the core's sensor identity lock; read on the
// frame's thread only as a copy taken under that lock.
#pragma once

#include "TextList.h"

struct SensorIdentity {
    // First three characters of the identification text (register 1032):
    // "YVK", "VQY", "QJT", "ZUB", "WFQ", "JKV", "XUJ"; empty while no
    // supported sensor is identified.
    _bstr_t typeCode;
    // Fifth character of the identification text: "M" classic generation,
    // "H" new generation.
    _bstr_t generation;
    // Last two characters of the identification text as a decimal number.
    ULONG identificationNumber = 0;
    // Sensor information entry 10 (register 1360): the part number.
    _bstr_t sensorInfo10;
    // The part number of the last sensor a verification identified (empty
    // while none was): a failed verification empties sensorInfo10 but
    // leaves this, so only another sensor's answer is said to be one.
    _bstr_t identifiedPartNumber;
    // "U", "A", "S", "D" or "H" (access mask of register 4288).
    _bstr_t operatorLevel = L"U";
    // Register 4320: which outputs the sensor has.
    ULONG interfaceWord = 0;
    // Register 5120 (generation "M") or 10256 ("H"): bit n set means
    // calibration point n is present.
    ULONG calibrationPointMask = 0;
    // The point (0x2, 0x4 or 0x40) the new generation's point page works on.
    ULONG selectedCalibrationPoint = 0;
    // Sensor information entry 1 (register 1288) and entry 0 (1280).
    _bstr_t sensorInfo1;
    _bstr_t sensorInfo0;
    // User-space entry 8 (register 1600).
    _bstr_t userSpace8;
    // Registers 2094/2095: decides the status picture.
    ULONG statusWord = 0;
    // Unit name n for unit bit n (registers 1920 + 4n).
    TextList<32> unitNames;
    // Every unit name was read: the verification reads the table again
    // while it is not, so a read that failed leaves no value without its
    // unit for long.
    bool unitNamesWhole = false;
};
