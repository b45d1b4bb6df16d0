// A radio button was picked in an option field.
#pragma once

#include "UIEventBase.h"
#include "Choice.h"

class COptionSetEvent : public CUIEventBase {
public:
    virtual LONG GetViewId() const = 0;
    virtual ULONG GetControlId() const = 0;
    virtual _bstr_t GetTag() const = 0;
    virtual CChoice GetSelectedChoice() const = 0;
    virtual bool GetShowDataSetIcon() const = 0;

protected:
    COptionSetEvent() : CUIEventBase(kOptionSet) {}
};
