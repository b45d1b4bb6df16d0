// One bus address range of a scan request, its two texts as written.
#pragma once

#include "platform/com/bstr.h"

class AddressRange {
public:
    AddressRange(const _bstr_t& begin, const _bstr_t& end) : begin(begin), end(end) {}

    _bstr_t begin;
    _bstr_t end;
};
