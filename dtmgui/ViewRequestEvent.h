// A page was asked for that does not exist yet.
#pragma once

#include "UIEventBase.h"

class CViewRequestEvent : public CUIEventBase {
public:
    virtual LONG GetViewId() const = 0;

protected:
    CViewRequestEvent() : CUIEventBase(kViewRequest) {}
};
