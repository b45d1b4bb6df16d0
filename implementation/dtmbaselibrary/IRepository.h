// Named values that travel in the data set.
#pragma once

#include "platform/com/bstr.h"
#include "platform/com/variant.h"

class CStreamWrapper;

class IRepository {
public:
    virtual ~IRepository() = default;
    // Inserts the item or replaces its value (with a copy); sets the dirty
    // flag.
    virtual void SetItem(const _bstr_t& name, const VARIANT& value) = 0;
    // A copy of the value; std::runtime_error "CRepository: Item not found"
    // for an unknown name.
    virtual _variant_t GetItem(const _bstr_t& name) = 0;
    virtual void WriteToStream(CStreamWrapper& stream) = 0;
    virtual void ReadFromStream(CStreamWrapper& stream) = 0;
    virtual bool IsDirty() = 0;
    virtual void ResetDirty() = 0;
};
