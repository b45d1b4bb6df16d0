// A click on a pane of the status bar.
#pragma once

#include "UIEventBase.h"

class CStatusAreaEvent : public CUIEventBase {
public:
    virtual LONG GetPaneNumber() const = 0;
    virtual LONG GetValue() const = 0;
    virtual void SetValue(LONG value) = 0;

protected:
    CStatusAreaEvent() : CUIEventBase(kStatusArea) {}
};
