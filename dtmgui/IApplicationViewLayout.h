// A page as its layout manager sees it.
#pragma once

#include "platform/ui/winuser.h"

class ILayoutManager;

class IApplicationViewLayout {
public:
    virtual ~IApplicationViewLayout() = default;
    virtual ILayoutManager* GetLayoutManager() = 0;
    // Takes ownership of the manager.
    virtual void SetLayoutManager(ILayoutManager* manager) = 0;
    // Back to the top-left, then the content size, redrawn.
    virtual void SetScrollSize(SIZE size) = 0;
    // The page's window (the divider of two columns is drawn in it).
    virtual HWND GetLayoutWindow() = 0;
};
