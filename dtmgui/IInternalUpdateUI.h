// What every receiver of the DTM's notifications offers: the areas, the
// pages and the edit model.
#pragma once

#include "platform/com/bstr.h"

class IInternalUpdateUI {
public:
    virtual ~IInternalUpdateUI() = default;
    virtual void OnUpdateUI(LONG kind, const _bstr_t& text) = 0;
};
