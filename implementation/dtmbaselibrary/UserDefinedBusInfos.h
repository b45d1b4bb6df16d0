// Bus-information objects by bus category: the framework's registry of
// prototypes, keyed by the exact category text. Only registered categories
// are known; any other gets none.
#pragma once

#include "platform/com/bstr.h"

class CBusInformation;

class CUserDefinedBusInfos {
public:
    // A new object for the category, owned by the caller; null for an
    // unknown category.
    static CBusInformation* Create(const _bstr_t& busCategory);
    // The registry keeps the prototype (and deletes it when the process
    // ends); a prototype registered again under the same text replaces the
    // old one.
    static void Register(const _bstr_t& busCategory, CBusInformation* prototype);
};
