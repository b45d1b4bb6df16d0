// Builds the navigation entries and pages of a layout document: what the
// controller's LoadLayout hands the layout description parser.
#pragma once

#include "platform/com/bstr.h"
#include "platform/ui/winuser.h"

class INavigationArea;
class ITextResource;
class IUIController;

class ILayoutLoader {
public:
    virtual ~ILayoutLoader() = default;
    // viewParent: the window the pages are made in (the splitter's).
    virtual void Load(const _bstr_t& layout, HWND viewParent, IUIController& controller, INavigationArea& navigation,
                      ITextResource* texts) = 0;
};
