// A page became active.
#pragma once

#include "UIEventBase.h"

// The protected constructor fixes the event kind; a derived class supplies the id.
class CViewActivatedEvent : public CUIEventBase {
public:
    virtual LONG GetViewId() const = 0;

protected:
    CViewActivatedEvent() : CUIEventBase(kViewActivated) {}
};
