// The navigation tree on the left of the control, as the host, the
// controller and the edit models use it. The tree itself (its entries, state
// icons and page requests) is the navigation area's; until it is built the
// host works with any implementation of this interface.
#pragma once

#include "platform/com/bstr.h"
#include "platform/ui/winuser.h"

class IUIController;

class INavigationArea {
public:
    virtual ~INavigationArea() = default;
    virtual void SetController(IUIController* controller) = 0;
    // The tree window, created as a child of the splitter; null when it
    // could not be made.
    virtual HWND Create(HWND parent, DWORD style, DWORD exStyle) = 0;
    virtual HWND GetWindow() const = 0;
    virtual void Enable(bool enable) = 0;
    // Selects the first entry at the top level (which requests its page).
    virtual void SelectFirstRootItem() = 0;
    // Every top-level entry and its children expanded, the selection in view.
    virtual void ExpandAll() = 0;
    // Recomputes the tree states of the page's entries.
    virtual void RefreshViewState(LONG viewId) = 0;
};
