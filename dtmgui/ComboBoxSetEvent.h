// An entry was picked in a combo-box field.
#pragma once

#include "UIEventBase.h"
#include "Choice.h"

class CComboBoxSetEvent : public CUIEventBase {
public:
    virtual LONG GetViewId() const = 0;
    virtual ULONG GetControlId() const = 0;
    virtual LONG GetSelectedIndex() const = 0;
    virtual _bstr_t GetTag() const = 0;
    virtual CChoice GetSelectedChoice() const = 0;
    virtual bool GetShowDataSetIcon() const = 0;
    // The entry was stepped to (arrow keys, a typed letter, the wheel)
    // rather than picked in the open list: the person is still choosing.
    virtual bool IsStepped() const = 0;

protected:
    CComboBoxSetEvent() : CUIEventBase(kComboBoxSet) {}
};
