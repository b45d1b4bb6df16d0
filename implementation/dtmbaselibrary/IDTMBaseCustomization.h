// What a concrete DTM may replace of the framework's own parts.
#pragma once

#include "platform/com/comptr.h"

class IDTMBaseCustomization {
public:
    virtual ~IDTMBaseCustomization() = default;
    // The DTM's channel collection, asked for once at initialisation.
    virtual CComPtr<IUnknown> OnCreateChannelCollection() = 0;
};
