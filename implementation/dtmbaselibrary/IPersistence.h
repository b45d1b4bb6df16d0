// An object whose state the data set stores as one text.
#pragma once

#include "platform/com/bstr.h"

class IPersistence {
public:
    virtual ~IPersistence() = default;
    virtual void ReadFromXML(const _bstr_t& text) = 0;
    virtual _bstr_t WriteToXML() = 0;
    virtual bool IsDirty() = 0;
    virtual void ResetDirty() = 0;
};
