// A further window an owner registers with the controller, which updates
// and destroys it with the pages.
#pragma once

#include "platform/com/bstr.h"
#include "platform/ui/winuser.h"

class IWindowObject {
public:
    virtual ~IWindowObject() = default;
    virtual HWND GetWindowHandle() = 0;
    virtual bool IsCreated() = 0;
    virtual void Reserved1() {}
    virtual void Close() = 0;
    virtual void Reserved2() {}
    virtual void Update(LONG kind, const _bstr_t& text) = 0;
};
