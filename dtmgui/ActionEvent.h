// A button or toolbar command (value 2 for a push button, 0 or 1 for a check button).
#pragma once

#include "UIEventBase.h"

class CActionEvent : public CUIEventBase {
public:
    virtual LONG GetActionId() const = 0;
    virtual LONG GetValue() const = 0;
    virtual void SetValue(LONG value) = 0;
    virtual _bstr_t GetText() const = 0;

protected:
    CActionEvent() : CUIEventBase(kAction) {}
};
