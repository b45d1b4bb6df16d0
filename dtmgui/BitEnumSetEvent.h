// A bit set changed in a bit-enumerated field.
#pragma once

#include "UIEventBase.h"

// Read-only for receivers, as it has no setter such as CActionEvent offers. The protected
// constructor fixes the kind for derived classes.
class CBitEnumSetEvent : public CUIEventBase {
public:
    virtual LONG GetViewId() const = 0;
    virtual ULONG GetControlId() const = 0;
    virtual _bstr_t GetTag() const = 0;
    virtual ULONG GetValue() const = 0;
    virtual bool IsValid() const = 0;
    virtual bool GetShowDataSetIcon() const = 0;

protected:
    CBitEnumSetEvent() : CUIEventBase(kBitEnumSet) {}
};
