// The navigation is about to change the page; a handler may forbid it.
#pragma once

#include "UIEventBase.h"

class CViewChangingEvent : public CUIEventBase {
public:
    virtual LONG GetOldViewId() const = 0;
    virtual LONG GetNewViewId() const = 0;
    virtual bool GetAllow() const = 0;
    virtual void SetAllow(bool allow) = 0;

protected:
    CViewChangingEvent() : CUIEventBase(kViewChanging) {}
};
