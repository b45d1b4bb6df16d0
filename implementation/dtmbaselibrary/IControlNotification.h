// How the online state observer reaches the DTM's user-interface controls:
// queue one notification for every registered control and return at once
// (the UI manager's NotifyAll).
#pragma once

#include "platform/com/bstr.h"

class IControlNotification {
public:
    virtual ~IControlNotification() = default;
    virtual void NotifyAll(LONG kind, const _bstr_t& text) = 0;
};
