// A tabbed page container: one view to the controller, holding a tab
// control with one page per tab. View data, updates and activation go to
// the page of the selected tab; states are summed over all pages; picking a
// tab raises a view activation of that page's own id.
#pragma once

#include "ControlTemplates.h"
#include "IApplicationView.h"
#include "ITabChangedHandler.h"
#include "TabbedControl.h"

#include "platform/ui/atlui.h"

class ITextResource;

class CTabbedApplicationViewBase : public CAxDialogImpl<CTabbedApplicationViewBase>, public IApplicationView, public ITabChangedHandler {
public:
    enum { IDD = controltemplates::kTabbedView };

    CTabbedApplicationViewBase() : m_tabs(this) {}
    ~CTabbedApplicationViewBase() override = default;
    CTabbedApplicationViewBase(const CTabbedApplicationViewBase&) = delete;
    CTabbedApplicationViewBase& operator=(const CTabbedApplicationViewBase&) = delete;

    BEGIN_MSG_MAP(CTabbedApplicationViewBase)
        MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
        MESSAGE_HANDLER(WM_SIZE, OnSize)
        MESSAGE_HANDLER(WM_ERASEBKGND, OnEraseBackground)
        MESSAGE_HANDLER(WM_HELP, OnHelp)
        REFLECT_NOTIFICATIONS()
    END_MSG_MAP()

    // Makes the window from its template as a hidden child of the parent.
    HWND Create(HWND parent);
    // The page's window must be a child of this view's window.
    virtual bool AddPage(const _bstr_t& caption, IApplicationView* page);
    virtual void SetViewId(ULONG viewId) { m_viewId = viewId; }
    void SetTextResource(ITextResource* texts) { m_textResource = texts; }
    CTabbedControl& Tabs() { return m_tabs; }

    // IApplicationView
    LONG GetViewId() override { return static_cast<LONG>(m_viewId); }
    HWND GetWindow() override { return m_hWnd; }
    bool IsActivated() override { return m_activated; }
    void Activate() override;
    void Deactivate() override;
    void Update(const _bstr_t& viewData) override;
    void SetController(IUIController* controller) override { m_controller = controller; }
    bool GetScrollOffset(POINT*) override { return false; }
    void SetScrollOffset(POINT) override {}
    void SetTooltip(HWND, const _bstr_t&) override {}
    void RemoveTooltip(HWND) override {}
    void RefreshState(ULONG) override {}
    LONG GetState() override;
    void OnUpdateUI(LONG kind, const _bstr_t& text) override;
    _bstr_t GetControlListXml() override;
    void RefreshEditState() override;
    void PrepareDestroy() override {}
    ViewSummarizedInfo GetSummary() override;

    // ITabChangedHandler
    void OnTabChanged(IApplicationView* newPage, IApplicationView* oldPage) override;

protected:
    LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnSize(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnEraseBackground(UINT, WPARAM, LPARAM, BOOL&) { return 1; }
    LRESULT OnHelp(UINT, WPARAM, LPARAM lParam, BOOL&);
    // Raises the view activation of a page's id.
    void RaiseActivated(IApplicationView* page);

    IUIController* m_controller = nullptr;
    ITextResource* m_textResource = nullptr;
    bool m_activated = false;
    ULONG m_viewId = 0;
    CTabbedControl m_tabs;
};
