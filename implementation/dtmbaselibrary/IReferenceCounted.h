// An object shared by several threads and freed by its last Release.
#pragma once

#include "platform/base/wintypes.h"

class IReferenceCounted {
public:
    virtual ~IReferenceCounted() = default;
    virtual LONG AddRef() = 0;
    // Returns the new count; the object is gone when it is 0.
    virtual LONG Release() = 0;
};
