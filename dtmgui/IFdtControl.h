// A field control of a page as the view, the layout parser and the
// controller see it. Every control is also an ILayoutItem.
#pragma once

#include "ControlStatus.h"

#include "platform/com/bstr.h"
#include "platform/msxml/msxml.h"
#include "platform/ui/winuser.h"

class IApplicationView;

class IFdtControl {
public:
    virtual ~IFdtControl() = default;
    // Creates the control's windows as children of the view's window.
    virtual void Create() = 0;
    virtual void DestroyControl() = 0;
    virtual void SetLabel(const _bstr_t& label) = 0;
    // The layout element name of the control.
    virtual _bstr_t GetControlType() = 0;
    virtual ULONG GetControlId() = 0;
    // The key of the control's value in view data.
    virtual _bstr_t GetTag() = 0;
    virtual void SetParentViewId(LONG viewId) = 0;
    // Applies one ControlData element; raises no events.
    virtual void Update(IXMLDOMNode* controlData) = 0;
    virtual ControlStatus GetStatus() = 0;
    virtual bool GetShowInstanceDatasetIcon() = 0;
    virtual void SetShowInstanceDatasetIcon(bool show) = 0;
    // Makes the input read-only or editable from IsEditable.
    virtual void UpdateReadOnlyState() = 0;
    // For controls that host a dialog of their own; none here does.
    virtual bool NeedsActivation() = 0;
    virtual void Activate() = 0;
    virtual void AttachToView(IApplicationView* view) = 0;
    virtual void SetHostWindow(HWND host) = 0;
};
