// A page of the control as the controller, the areas and the field
// controls see it.
#pragma once

#include "ViewSummarizedInfo.h"

#include "platform/ui/winuser.h"

class IUIController;

class IApplicationView {
public:
    virtual ~IApplicationView() = default;
    virtual LONG GetViewId() = 0;
    virtual HWND GetWindow() = 0;
    virtual bool IsActivated() = 0;
    virtual void Activate() = 0;
    virtual void Deactivate() = 0;
    // Applies a view data document to the page's controls.
    virtual void Update(const _bstr_t& viewData) = 0;
    virtual void SetController(IUIController* controller) = 0;
    virtual bool GetScrollOffset(POINT* offset) = 0;
    virtual void SetScrollOffset(POINT offset) = 0;
    // Registers (or replaces) the tooltip of a window of the page; an empty
    // text is never registered (RemoveTooltip is called instead).
    virtual void SetTooltip(HWND window, const _bstr_t& text) = 0;
    virtual void RemoveTooltip(HWND window) = 0;
    // A control's state changed: the page recomputes its summary. The
    // argument (the control id) is not needed for that.
    virtual void RefreshState(ULONG controlId) = 0;
    virtual LONG GetState() = 0;
    virtual void OnUpdateUI(LONG kind, const _bstr_t& text) = 0;
    virtual _bstr_t GetControlListXml() = 0;
    // Every control re-evaluates whether it may be edited.
    virtual void RefreshEditState() = 0;
    virtual void PrepareDestroy() = 0;
    virtual ViewSummarizedInfo GetSummary() = 0;
};
