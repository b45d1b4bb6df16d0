/*
 * Presents several pages to the controller as one view. Activation, view data and UI updates pass
 * to the current page of the tab control, while edit state refreshes and state queries go through
 * all pages. Activating the view or changing tabs activates the page first and then sends the
 * controller an event with that page's own id. The window must be created before its tab control
 * can be sized.
 */
#include "TabbedApplicationViewBase.h"

#include "IUIController.h"
#include "ViewActivatedEventImpl.h"

#include <algorithm>

HWND CTabbedApplicationViewBase::Create(HWND parent)
{
    controltemplates::Ensure();
    return CAxDialogImpl<CTabbedApplicationViewBase>::Create(parent);
}

LRESULT CTabbedApplicationViewBase::OnInitDialog(UINT, WPARAM, LPARAM, BOOL&)
{
    RECT empty{};
    // Created with an empty rectangle; OnSize gives it the full client area.
    m_tabs.Create(m_hWnd, empty, L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_TABSTOP, 0, 0U);
    return TRUE; // the dialog manager sets the focus
}

LRESULT CTabbedApplicationViewBase::OnSize(UINT, WPARAM, LPARAM, BOOL&)
{
    // WM_SIZE can arrive before WM_INITDIALOG has created the tab control.
    if (m_tabs.IsWindow()) {
        RECT client{};
        GetClientRect(&client);
        m_tabs.SetWindowPos(nullptr, 0, 0, client.right, client.bottom, SWP_NOZORDER | SWP_NOACTIVATE);
    }
    return 0;
}

LRESULT CTabbedApplicationViewBase::OnHelp(UINT, WPARAM, LPARAM lParam, BOOL&)
{
    const auto* help = reinterpret_cast<const HELPINFO*>(lParam);
    // Reported under the container's id, not the page's; missing help data gives context 0.
    if (m_controller)
        m_controller->NotifyEditModel(m_viewId, help ? static_cast<ULONG>(help->dwContextId) : 0);
    return TRUE;
}

bool CTabbedApplicationViewBase::AddPage(const _bstr_t& caption, IApplicationView* page)
{
    return m_tabs.AddPage(caption, page);
}

void CTabbedApplicationViewBase::RaiseActivated(IApplicationView* page)
{
    if (!page || !m_controller)
        return;
    CViewActivatedEventImpl activated(page->GetViewId());
    m_controller->HandleEvent(activated);
}

void CTabbedApplicationViewBase::Activate()
{
    m_activated = true;
    if (IApplicationView* page = m_tabs.GetCurrentPage()) {
        page->Activate();
        RaiseActivated(page);
    }
}

void CTabbedApplicationViewBase::Deactivate()
{
    m_activated = false;
    if (IApplicationView* page = m_tabs.GetCurrentPage())
        page->Deactivate();
}

void CTabbedApplicationViewBase::Update(const _bstr_t& viewData)
{
    if (IApplicationView* page = m_tabs.GetCurrentPage())
        page->Update(viewData);
}

LONG CTabbedApplicationViewBase::GetState()
{
    LONG state = 0;
    // The highest state wins: pages with 0, 2 and 1 give 2, and no pages give 0.
    for (IApplicationView* page : m_tabs.Pages())
        state = std::max(state, page->GetState());
    return state;
}

void CTabbedApplicationViewBase::OnUpdateUI(LONG kind, const _bstr_t& text)
{
    if (IApplicationView* page = m_tabs.GetCurrentPage())
        page->OnUpdateUI(kind, text);
}

_bstr_t CTabbedApplicationViewBase::GetControlListXml()
{
    IApplicationView* page = m_tabs.GetCurrentPage();
    return page ? page->GetControlListXml() : _bstr_t(L"");
}

void CTabbedApplicationViewBase::RefreshEditState()
{
    for (IApplicationView* page : m_tabs.Pages())
        page->RefreshEditState();
}

ViewSummarizedInfo CTabbedApplicationViewBase::GetSummary()
{
    LONG state = 0;
    _bstr_t tag(L"");
    for (IApplicationView* page : m_tabs.Pages()) {
        const ViewSummarizedInfo summary = page->GetSummary();
        // Strictly greater, so the first page with the highest state supplies the tag: for states
        // 1, 3, 3 it is the second page's. If none exceeds 0, the tag stays empty.
        if (summary.GetState() > state) {
            state = summary.GetState();
            tag = summary.GetTag();
        }
    }
    return ViewSummarizedInfo(state, m_viewId, tag);
}

void CTabbedApplicationViewBase::OnTabChanged(IApplicationView* newPage, IApplicationView* oldPage)
{
    // The old page is deactivated before the new one becomes active; either may be null.
    if (oldPage)
        oldPage->Deactivate();
    if (newPage) {
        newPage->Activate();
        RaiseActivated(newPage);
    }
}
