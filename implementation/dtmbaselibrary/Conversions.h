// Text <-> number conversions that throw on bad input.
//
// Failures are standard exceptions with fixed English messages:
//   std::invalid_argument "Input is empty"                 - null or empty text
//   std::runtime_error    "Input format is not valid"      - not the whole text parsed, or no accepted spelling
//   std::runtime_error    "Value is out of range"          - beyond the target width
//   std::invalid_argument "Invalid argument at CConversions::to_byte_array" - odd hex length
//   std::invalid_argument "Input values are inconsistent"  - bytes and count disagree
// All widths are explicit: LONG and ULONG are 32-bit.
#pragma once

#include "platform/com/bstr.h"

class CConversions {
public:
    static LONG to_long(const wchar_t* text, int base = 10);
    static INT to_int(const wchar_t* text, int base = 10);
    static ULONG to_ulong(const wchar_t* text, int base = 10);
    static UINT to_uint(const wchar_t* text, int base = 10);
    static USHORT to_ushort(const wchar_t* text, int base = 10);
    static BYTE to_byte(const wchar_t* text, int base = 10);
    static BYTE to_byte(const _bstr_t& text, int base = 10);
    static double to_double(const wchar_t* text);
    static bool to_bool(const _bstr_t& text);

    // A new array (free it with delete[]) of count bytes, or null for an
    // empty text. Each byte is exactly two hexadecimal digits.
    static BYTE* to_byte_array(const _bstr_t& text, DWORD& count, bool removeBlanks);
    // Two upper-case digits per byte; the empty text for (null, 0).
    static _bstr_t to_hex_string(const BYTE* bytes, DWORD count);

    static _bstr_t from_bool(bool value);
    static _bstr_t from_variant_bool(VARIANT_BOOL value);
    static _bstr_t from_long(LONG value);
    static _bstr_t from_ulong(ULONG value);
    static _bstr_t from_int(int value);
    static _bstr_t from_uint(unsigned int value);
    static _bstr_t from_byte(BYTE value);
    static _bstr_t from_double(double value);

    // 64-bit integers (the input validators of the user interface): white
    // space around the number is removed, "+" is skipped, only decimal
    // digits follow; a value beyond the type is "Input format is not
    // valid", like any other malformed text. to_uint64 refuses a "-".
    static LONGLONG to_int64(const wchar_t* text);
    static ULONGLONG to_uint64(const wchar_t* text);
    static _bstr_t from_int64(LONGLONG value);
    static _bstr_t from_uint64(ULONGLONG value);
};
