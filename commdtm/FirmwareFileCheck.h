// The checks of a sensor firmware file against the sensor before an update:
// the file's name and the sensor's firmware must be of the kind the file
// names (information text 2, first five characters), and the sensor's
// firmware version (characters 6 and 7) must lie between the file's lowest
// (text 3) and highest (text 4). At level "H" the user may let a mismatch
// pass; at any other level it ends the update with code 51.
#pragma once

#include "CommandResult.h"

class ICommCore;

class FirmwareFileCheck {
public:
    // keys: the text keys' common start, such as "MBFunctionMakeFwUpdate"
    // (numbered 03 to 10 as the checks use them); kindTitleKey: the title
    // of the question after the second check.
    FirmwareFileCheck(ICommCore& core, const wchar_t* keys, const wchar_t* kindTitleKey);

    // texts: the file's information texts 2, 3 and 4.
    CommandResult Run(const _bstr_t& fileName, const _bstr_t& firmware, const _bstr_t& text2, const _bstr_t& text3,
                      const _bstr_t& text4, const _bstr_t& level);

private:
    _bstr_t Text(int number) const;
    // True when the user lets the mismatch pass.
    bool Confirmed(const _bstr_t& message, const _bstr_t& title, const _bstr_t& level);

    ICommCore& m_core;
    std::wstring m_keys;
    std::wstring m_kindTitleKey;
};
