// How a calibration set uses a standard: two use bits per standard, the
// first and the second, stand for the use codes "0" (neither), "1" (the
// first), "2" (both) and "3" (the second alone). The sets pages of both
// generations show the codes and write them back into the use masks with
// the bits of every standard not edited as the sensor holds them.
#pragma once

#include "platform/com/bstr.h"

class StandardUse {
public:
    static _bstr_t Code(bool first, bool second);
    // The bits of a code; neither for a text that is no code.
    static bool First(const _bstr_t& code) { return code == L"1" || code == L"2"; }
    static bool Second(const _bstr_t& code) { return code == L"2" || code == L"3"; }
    // The mask as read with the bit of one standard set or cleared.
    static ULONG WithBit(ULONG mask, int bit, bool set) { return set ? (mask | (1u << bit)) : (mask & ~(1u << bit)); }
};
