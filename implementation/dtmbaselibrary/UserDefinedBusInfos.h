// Bus-information objects by FDT bus category: the HART and the PROFIBUS
// models for their categories, and for any other category a clone of the
// prototype registered under its exact text. A category that nobody serves
// gets none. A Modbus model is not made here: the device DTM creates its
// own.
#pragma once

#include "platform/com/bstr.h"

class CBusInformation;

class CUserDefinedBusInfos {
public:
    static constexpr const wchar_t* kHartCategory = L"036D1498-387B-11D4-86E1-00E0987270B9";
    static constexpr const wchar_t* kProfibusCategory = L"036D1499-387B-11D4-86E1-00E0987270B9";

    // A new object for the category, owned by the caller; null for an
    // unknown category. The two FDT categories are compared ignoring case,
    // registered ones exactly.
    static CBusInformation* Create(const _bstr_t& busCategory);
    // The registry keeps the prototype (and deletes it when the process
    // ends); a prototype registered again under the same text replaces the
    // old one.
    static void Register(const _bstr_t& busCategory, CBusInformation* prototype);
};
