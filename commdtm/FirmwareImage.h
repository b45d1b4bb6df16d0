// Values of a firmware-update page; the page keeps a stored copy (as last
// read or applied) and an edited one. Pages use only the fields they need
// and copy the others along.
#pragma once

#include "platform/com/bstr.h"

#include <vector>

class FirmwareImage {
public:
    FirmwareImage();

    std::vector<BYTE> bytes;      // bus or radio addresses of the devices found
    std::vector<_bstr_t> texts;   // one description per address
    BYTE flag;                    // 1 when the operator-level file exists
    _bstr_t choice;               // "fwUpdate"
    _bstr_t filePath;             // "fwFile"
    _bstr_t operatorLevel;        // "setOperator"
    _bstr_t password;             // "enterPass"

    // The device list or the flag differ: the choices offered change.
    bool OffersOtherThan(const FirmwareImage& other) const;
};
