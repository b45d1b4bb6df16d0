// A context menu an owner can hand the navigation area: opened on a right
// click in the tree, and told the command the user picked.
#pragma once

#include "platform/ui/winuser.h"

class CNavigationContextMenu {
public:
    virtual ~CNavigationContextMenu() = default;
    // Opens the menu at the screen point, owned by the tree window, tracking
    // the right button.
    virtual void Track(HWND owner, POINT screen) = 0;
    virtual void OnCommand(UINT commandId) = 0;
};
