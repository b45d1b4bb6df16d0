// Builds one field control per element of a page's layout description:
// recognises the element by name, constructs the control, creates its
// windows in the view's window and configures it from the attributes.
#pragma once

#include "IFdtControl.h"

#include "platform/msxml/msxml.h"

class IApplicationView;
class IUIController;

class CFdtControlFactory {
public:
    static CFdtControlFactory& GetInstance();
    virtual ~CFdtControlFactory() = default;

    // The new control (the caller owns it), or null for a node that is no
    // field-control element. The fallback argument names no factory in
    // this system, so other elements give no control. Conversion failures
    // of the attributes are thrown to the caller.
    IFdtControl* CreateControl(IXMLDOMNode* node, IApplicationView* view, IUIController* controller, LONG fallbackFactory);

    // The next automatic control id: one counter per module, from 20000,
    // never reset.
    static ULONG NextAutomaticId();
};
