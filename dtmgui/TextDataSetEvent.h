// A text field (text, packed text, IP address) committed a value.
#pragma once

#include "UIEventBase.h"

class CTextDataSetEvent : public CUIEventBase {
public:
    virtual LONG GetViewId() const = 0;
    virtual ULONG GetControlId() const = 0;
    virtual _bstr_t GetTag() const = 0;
    virtual _bstr_t GetValue() const = 0;
    // Whether the value passed the raising control's validation (the commit flag).
    virtual bool IsValid() const = 0;
    virtual bool GetShowDataSetIcon() const = 0;

protected:
    CTextDataSetEvent() : CUIEventBase(kTextDataSet) {}
};
