// The UI controller: knows the areas, the splitter and the pages, holds the
// control-wide settings, routes UI events to the edit model and the DTM's
// updates to the areas, the edit model and the pages.
#pragma once

#include "IUIController.h"
#include "IWindowObject.h"

#include <functional>

class CDialogMessageHook;
class CFdtSplitterWindow;
class IUIEditModel;
class IInternalUpdateUI;
class IWindowVisibility;

// Works on pointers handed in from outside: the areas, the edit model and the text resource stay
// null until their setters run, so the matching getters can return null. The destructor is
// defaulted and the members are raw pointers, so destroying the controller deletes no view, area
// or edit model; whoever supplies them must keep them alive while the controller can still reach
// them.
class CUIController : public IUIController {
public:
    CUIController() = default;
    ~CUIController() override = default;
    // A copy would hold the same raw view and area pointers with its own busy flag, so two
    // controllers could act on one set of windows.
    CUIController(const CUIController&) = delete;
    CUIController& operator=(const CUIController&) = delete;

    // IUIController
    bool HandleEvent(CUIEventBase& event) override;
    void RequestView(LONG viewId) override;
    void UpdateViewById(LONG viewId, const _bstr_t& text) override;
    void UpdateView(LONG viewId, const _bstr_t& text) override;
    void LoadLayout(const _bstr_t& text) override;
    bool AddView(LONG viewId, IApplicationView* view) override;
    bool AddWindowObject(LONG id, IWindowObject* object) override;
    HWND GetViewParentWindow() override;
    void DestroyAllViews() override;
    void DestroyView(IApplicationView* view) override;
    void DestroyViewById(LONG viewId) override;
    // Gives -1 as long as no view has become current, so check the id or the result of FindView
    // before using it.
    LONG GetCurrentViewId() override { return m_currentViewId; }
    IIdentificationArea* GetIdentificationArea() override { return m_identificationArea; }
    IActionArea* GetActionArea() override { return m_actionArea; }
    IStatusArea* GetStatusArea() override { return m_statusArea; }
    IToolbarArea* GetToolbarArea() override { return m_toolbarArea; }
    INavigationArea* GetNavigationArea() override { return m_navigationArea; }
    IApplicationView* FindView(LONG viewId) override;
    IWindowObject* FindWindowObject(LONG id) override;
    void HideActionArea(bool hide) override;
    void HideToolbarArea(bool hide) override;
    void HideStatusArea(bool hide) override;
    void HideIdentificationArea(bool hide) override;
    void HideNavigationPane(bool hide) override;
    bool IsNavigationPaneHidden() override;
    bool IsDataSetLocked() override { return m_dataSetLocked; }
    // Records the flag and nothing else; the edit state is not refreshed by this call.
    void SetDataSetLocked(bool locked) override { m_dataSetLocked = locked; }
    bool IsPrivateDialogEnabled() override { return m_privateDialogEnabled; }
    void SetPrivateDialogEnabled(bool enabled) override { m_privateDialogEnabled = enabled; }
    // Stores the number without touching the splitter; the value takes effect only where it is
    // read back through GetNavigationWidth.
    void SetNavigationWidth(LONG width) override { m_navigationWidth = width; }
    void SetNavigationRatio(double ratio) override { m_navigationRatio = ratio; }
    void NotifyEditModel(ULONG helpContextId, ULONG contextHelpId) override;
    void SetUserLevel(const _bstr_t& userLevel) override;
    _bstr_t GetUserLevel() override { return m_userLevel; }
    bool IsEditAllowed() override;
    void RefreshEditState() override;
    void SetProgId(const _bstr_t& progId) override { m_progId = progId; }
    _bstr_t GetProgId() override { return m_progId; }
    void OnViewStateChanged(LONG viewId) override;
    void SetTextResource(ITextResource* textResource) override { m_textResource = textResource; }
    ITextResource* GetTextResource() override { return m_textResource; }
    void SetUpdateAllViews(bool all) override { m_updateAllViews = all; }
    // True while RunEvent has the busy flag set, which is how the host learns that an update
    // arriving in the middle of a UI event has to wait.
    bool IsUpdateDeferred() override { return m_busy; }
    void DestroyWindowObject(IWindowObject* object) override;
    // The pointer is untyped, so the code that sets it and the code that casts it must agree on
    // the exact type; the compiler cannot check this.
    void* GetValidatorArgument() override { return m_validatorArgument; }
    void SetValidatorArgument(void* argument) override { m_validatorArgument = argument; }
    LONG GetControlFactoryArgument() override { return m_controlFactoryArgument; }
    void SetControlFactoryArgument(LONG argument) override { m_controlFactoryArgument = argument; }
    // Hands out the live map, not a snapshot. A loop over it must not add or destroy views
    // carelessly, because erasing the entry an iterator stands on invalidates that iterator.
    const std::map<LONG, IApplicationView*>& GetViewMap() override { return m_views; }
    void SetViewChangeConfirmation(bool confirm) override { m_viewChangeConfirmation = confirm; }
    bool IsViewChangeConfirmation() override { return m_viewChangeConfirmation; }
    // This is a code, not a truth value: ConnectionCodeOf gives 0 for "Online" and 1 for a text it
    // does not know, so testing it as a boolean reads the state backwards.
    LONG GetOnlineState() override { return m_connectionCode; }

    // Called by the host.
    void ApplyUpdate(LONG kind, const _bstr_t& text);
    void DestroyAll();
    // Only stores the code; neither the areas nor the edit state are updated from here.
    void SetOnlineState(LONG code) { m_connectionCode = code; }
    void SetEditModel(IUIEditModel* editModel) { m_editModel = editModel; }
    IUIEditModel* GetEditModel() const { return m_editModel; }
    // Reads back what SetNavigationRatio stored, or 0.0 if it was never called; the width below
    // starts at -1 in the same way.
    double GetNavigationRatio() const { return m_navigationRatio; }
    LONG GetNavigationWidth() const { return m_navigationWidth; }
    void SetHookKey(const CDialogMessageHook* key) { m_hookKey = key; }
    void SetSplitter(CFdtSplitterWindow* splitter) { m_splitter = splitter; }
    // Each area with its update receiver and, where it has one, its shown flag.
    void SetActionArea(IActionArea* area, IInternalUpdateUI* updates, IWindowVisibility* visibility, HWND window);
    void SetIdentificationArea(IIdentificationArea* area, IInternalUpdateUI* updates);
    void SetStatusArea(IStatusArea* area, IInternalUpdateUI* updates, IWindowVisibility* visibility);
    void SetToolbarArea(IToolbarArea* area, IInternalUpdateUI* updates, IWindowVisibility* visibility);
    // Unlike the other areas, this one comes with neither an update receiver nor a shown flag.
    void SetNavigationArea(INavigationArea* area) { m_navigationArea = area; }
    // Runs after every UI event, when the busy flag is clear again (the
    // host replays the updates it deferred meanwhile).
    void SetAfterEvent(std::function<void()> afterEvent) { m_afterEvent = std::move(afterEvent); }

private:
    void PostLayout(HWND window);
    // Runs a UI event's work with the busy flag set (the host defers the
    // DTM's updates meanwhile); failures go to the status line.
    void RunEvent(const std::function<void()>& work);

    const CDialogMessageHook* m_hookKey = nullptr;
    // Negative until a width is set, which keeps "not set" apart from a real width of 0.
    LONG m_navigationWidth = -1;
    double m_navigationRatio = 0.0;
    // Keyed by view id, so an id stands for at most one view, and loops visit the views in
    // ascending id order rather than in the order they were added.
    std::map<LONG, IApplicationView*> m_views;
    // A map of its own, so a window object may carry the same number as a view without a clash.
    std::map<LONG, IWindowObject*> m_windowObjects;
    CFdtSplitterWindow* m_splitter = nullptr;
    IActionArea* m_actionArea = nullptr;
    IIdentificationArea* m_identificationArea = nullptr;
    IStatusArea* m_statusArea = nullptr;
    INavigationArea* m_navigationArea = nullptr;
    IToolbarArea* m_toolbarArea = nullptr;
    IUIEditModel* m_editModel = nullptr;
    bool m_dataSetLocked = false;
    bool m_privateDialogEnabled = false;
    // -1 stands for no current view.
    LONG m_currentViewId = -1;
    ITextResource* m_textResource = nullptr;
    _bstr_t m_userLevel = L"";
    _bstr_t m_progId = L"";
    bool m_updateAllViews = false;
    // Must be cleared again even when an event's work fails; left set, it would make the host go
    // on deferring updates.
    bool m_busy = false;
    bool m_viewChangeConfirmation = false;
    void* m_validatorArgument = nullptr;
    LONG m_controlFactoryArgument = 0;
    // Starts at the code that ConnectionCodeOf gives for an unrecognised state, so the control
    // does not count as online (0) before a state has arrived.
    LONG m_connectionCode = 1;

    // Update receivers and shown flags of the areas.
    IInternalUpdateUI* m_actionUpdates = nullptr;
    IInternalUpdateUI* m_identificationUpdates = nullptr;
    IInternalUpdateUI* m_statusUpdates = nullptr;
    IInternalUpdateUI* m_toolbarUpdates = nullptr;
    // Only these three areas have a shown flag; the identification and navigation areas have none,
    // so code that walks these pointers does not cover them.
    IWindowVisibility* m_actionVisibility = nullptr;
    IWindowVisibility* m_statusVisibility = nullptr;
    IWindowVisibility* m_toolbarVisibility = nullptr;
    HWND m_actionWindow = nullptr;
    // Empty until SetAfterEvent is called; calling an empty std::function throws
    // std::bad_function_call, so it has to be tested first.
    std::function<void()> m_afterEvent;
};
