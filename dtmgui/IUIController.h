// The hub of the user-interface control: everything else hands it events,
// page requests and updates, and asks it for the edit permission, the text
// resource and the control-wide settings.
#pragma once

#include "ITextResource.h"

#include "platform/com/bstr.h"
#include "platform/ui/winuser.h"

#include <map>

class CUIEventBase;
class IApplicationView;
class IWindowObject;
class IIdentificationArea;
class IActionArea;
class IStatusArea;
class IToolbarArea;
class INavigationArea;

class IUIController {
public:
    virtual ~IUIController() = default;
    // Hands the event to the edit model (busy meanwhile); false without one.
    virtual bool HandleEvent(CUIEventBase& event) = 0;
    virtual void RequestView(LONG viewId) = 0;
    virtual void UpdateViewById(LONG viewId, const _bstr_t& text) = 0;
    virtual void UpdateView(LONG viewId, const _bstr_t& text) = 0;
    virtual void LoadLayout(const _bstr_t& text) = 0;
    virtual bool AddView(LONG viewId, IApplicationView* view) = 0;
    virtual bool AddWindowObject(LONG id, IWindowObject* object) = 0;
    virtual HWND GetViewParentWindow() = 0;
    virtual void DestroyAllViews() = 0;
    virtual void DestroyView(IApplicationView* view) = 0;
    virtual void DestroyViewById(LONG viewId) = 0;
    virtual LONG GetCurrentViewId() = 0;
    virtual IIdentificationArea* GetIdentificationArea() = 0;
    virtual IActionArea* GetActionArea() = 0;
    virtual IStatusArea* GetStatusArea() = 0;
    virtual IToolbarArea* GetToolbarArea() = 0;
    virtual INavigationArea* GetNavigationArea() = 0;
    virtual IApplicationView* FindView(LONG viewId) = 0;
    virtual IWindowObject* FindWindowObject(LONG id) = 0;
    virtual void HideActionArea(bool hide) = 0;
    virtual void HideToolbarArea(bool hide) = 0;
    virtual void HideStatusArea(bool hide) = 0;
    virtual void HideIdentificationArea(bool hide) = 0;
    virtual void HideNavigationPane(bool hide) = 0;
    virtual bool IsNavigationPaneHidden() = 0;
    virtual bool IsDataSetLocked() = 0;
    virtual void SetDataSetLocked(bool locked) = 0;
    virtual bool IsPrivateDialogEnabled() = 0;
    virtual void SetPrivateDialogEnabled(bool enabled) = 0;
    virtual void SetNavigationWidth(LONG width) = 0;
    virtual void SetNavigationRatio(double ratio) = 0;
    virtual void NotifyEditModel(ULONG helpContextId, ULONG contextHelpId) = 0;
    virtual void SetUserLevel(const _bstr_t& userLevel) = 0;
    virtual _bstr_t GetUserLevel() = 0;
    // The edit model's permission; true without an edit model.
    virtual bool IsEditAllowed() = 0;
    virtual void RefreshEditState() = 0;
    virtual void SetProgId(const _bstr_t& progId) = 0;
    virtual _bstr_t GetProgId() = 0;
    virtual void OnViewStateChanged(LONG viewId) = 0;
    virtual void SetTextResource(ITextResource* textResource) = 0;
    virtual ITextResource* GetTextResource() = 0;
    virtual void SetUpdateAllViews(bool all) = 0;
    virtual bool IsUpdateDeferred() = 0;
    virtual void DestroyWindowObject(IWindowObject* object) = 0;
    // The validator factory's fallback (an IValidatorFactory), null unless set.
    virtual void* GetValidatorArgument() = 0;
    virtual void SetValidatorArgument(void* argument) = 0;
    // Handed with every control to the control factory; 0 unless set.
    virtual LONG GetControlFactoryArgument() = 0;
    virtual void SetControlFactoryArgument(LONG argument) = 0;
    virtual const std::map<LONG, IApplicationView*>& GetViewMap() = 0;
    virtual void SetViewChangeConfirmation(bool confirm) = 0;
    virtual bool IsViewChangeConfirmation() = 0;
    // The DTM's state as a code: 0 online, 1 offline or other, 2 going
    // online, 3 going offline, 4 communication set, 5 aborted.
    virtual LONG GetOnlineState() = 0;
};
