/*
 * Connects the areas of the control's window, the application pages and the edit model. User
 * events enter through HandleEvent, RequestView or NotifyEditModel and reach the model inside
 * RunEvent, which marks the controller busy and shows failures in the status line. Updates travel
 * the other way: ApplyUpdate takes over the global state, then passes the update to the areas, the
 * edit model, the pages and the window objects. Pages and window objects added to the controller
 * are deleted here, while the areas are only pointed to.
 */
#include "UIController.h"

#include "DialogMessageHook.h"
#include "FdtSplitterWindow.h"
#include "IActionArea.h"
#include "IApplicationView.h"
#include "IIdentificationArea.h"
#include "INavigationArea.h"
#include "IStatusArea.h"
#include "IUIEditModel.h"
#include "LayoutDescriptionParser.h"
#include "NavigationArea.h"
#include "IWindowVisibility.h"
#include "UIHelpers.h"
#include "UIUpdateKinds.h"
#include "ViewActivatedEventImpl.h"
#include "ViewRequestEventImpl.h"

#include <cwchar>

namespace {

// The text of a COM error as the status line shows it: its description,
// else the system's text of its result.
_bstr_t ErrorText(const _com_error& e)
{
    _bstr_t description = e.Description();
    if (description.length())
        return description;
    const wchar_t* message = e.ErrorMessage();
    return _bstr_t(message ? message : L"");
}

} // namespace

// The comparison is exact and case-sensitive: GoingOnline gives 2, while null and unlisted texts
// give 1.
LONG ConnectionCodeOf(const wchar_t* state)
{
    static const struct {
        const wchar_t* text;
        LONG code;
    } kCodes[] = {{L"Online", 0}, {L"GoingOnline", 2}, {L"GoingOffline", 3}, {L"CommunicationSet", 4}, {L"Aborted", 5}};
    for (const auto& c : kCodes)
        if (state && std::wcscmp(state, c.text) == 0)
            return c.code;
    return 1;
}

// False also results when the model throws a COM or standard exception, since RunEvent catches it
// before handled is set.
bool CUIController::HandleEvent(CUIEventBase& event)
{
    if (!m_editModel)
        return false;
    bool handled = false;
    RunEvent([&] { handled = m_editModel->ProcessEvent(event); });
    return handled;
}

// Runs work as an event, which may start further events through this same method. The scope object
// stands outside the try block, so a failure text reaches the status line before the waiting
// updates are let through. Exceptions of other types leave the method, after the scope has ended
// the busy state.
void CUIController::RunEvent(const std::function<void()>& work)
{
    // The outermost event ends the busy state and lets the updates that
    // waited for it through, whatever its handler throws.
    struct EventScope {
        CUIController& controller;
        const bool outer;
        // The call that finds m_busy false is the outer one; a nested event leaves the flag set
        // when it ends.
        explicit EventScope(CUIController& c) : controller(c), outer(!c.m_busy) { c.m_busy = true; }
        EventScope(const EventScope&) = delete;
        EventScope& operator=(const EventScope&) = delete;
        ~EventScope()
        {
            if (!outer)
                return;
            // Cleared first, so m_afterEvent runs in the idle state and an event it raises becomes
            // an outer one again.
            controller.m_busy = false;
            // A destructor is noexcept by default, so an exception that got out of here would end
            // the program.
            try {
                if (controller.m_afterEvent)
                    controller.m_afterEvent();
            } catch (...) {
                // The replays report their own failures.
            }
        }
    } scope(*this);
    // A failure of the DTM while it handles the user's event is shown in the
    // status line instead of leaving the control through a window message.
    try {
        work();
    } catch (const _com_error& e) {
        if (m_statusArea)
            m_statusArea->SetMessageText(ErrorText(e));
    } catch (const std::exception& e) {
        if (m_statusArea)
            m_statusArea->SetMessageText(_bstr_t(e.what()));
    }
}

// Brings a page into the right pane, asking for it through the edit model if it is not there yet.
// The old page is deactivated and hidden first; then the new window is put in the splitter, shown
// and activated, and the activation is reported as an event. Asking for the page already shown
// deactivates and activates it again.
void CUIController::RequestView(LONG viewId)
{
    if (!m_splitter)
        return;
    IApplicationView* view = FindView(viewId);
    if (!view) {
        // The DTM may answer the request at once; its updates wait until
        // the request is handled, so the tree or page that asked is not
        // rebuilt under its own handler. The page arrives with them.
        if (m_editModel) {
            CViewRequestEventImpl request(viewId);
            RunEvent([&] { m_editModel->ProcessEvent(request); });
        }
        view = FindView(viewId);
        if (!view)
            return;
    }
    HWND shown = m_splitter->GetSplitterPane(CFdtSplitterWindow::kRightPane);
    if (IsWindow(shown)) {
        IApplicationView* owner = nullptr;
        for (auto& [id, v] : m_views)
            if (v && v->GetWindow() == shown)
                owner = v;
        if (owner)
            owner->Deactivate();
        ShowWindow(shown, SW_HIDE);
    }
    HWND window = view->GetWindow();
    if (!IsWindow(window))
        return;
    m_splitter->SetSplitterPane(CFdtSplitterWindow::kRightPane, window);
    m_splitter->UpdateSplitterLayout();
    ShowWindow(window, SW_SHOW);
    if (m_hookKey)
        CDialogMessageHook::Register(m_hookKey, 1, window);
    // Set before Activate and the event, because ApplyUpdate uses it to choose the page that gets
    // an update.
    m_currentViewId = viewId;
    view->Activate();
    CViewActivatedEventImpl activated(m_currentViewId);
    HandleEvent(activated);
}

void CUIController::UpdateViewById(LONG viewId, const _bstr_t& text)
{
    UpdateView(viewId, text);
}

void CUIController::UpdateView(LONG viewId, const _bstr_t& text)
{
    if (IApplicationView* view = FindView(viewId))
        view->Update(text);
}

void CUIController::LoadLayout(const _bstr_t& text)
{
    // The parser adds the tree's entries through the navigation tree's own
    // entry operation.
    auto* navigation = dynamic_cast<CNavigationArea*>(m_navigationArea);
    // The text is ignored when the navigation area is not a CNavigationArea.
    if (!text.length() || !navigation)
        return;
    CLayoutDescriptionParser parser;
    parser.Initialize(GetViewParentWindow(), this, navigation, m_textResource);
    parser.Parse(text);
}

bool CUIController::AddView(LONG viewId, IApplicationView* view)
{
    // An id already taken keeps its old page and gives false; the new page is then not stored and
    // stays with the caller.
    return m_views.emplace(viewId, view).second;
}

bool CUIController::AddWindowObject(LONG id, IWindowObject* object)
{
    return m_windowObjects.emplace(id, object).second;
}

HWND CUIController::GetViewParentWindow()
{
    return m_splitter ? m_splitter->m_hWnd : nullptr;
}

void CUIController::DestroyAllViews()
{
    for (auto& [id, view] : m_views)
        DestroyView(view);
    m_views.clear();
}

void CUIController::DestroyView(IApplicationView* view)
{
    if (!view)
        return;
    // The handle is fetched before PrepareDestroy, and the window goes before the object, so
    // messages sent during its destruction still find the object alive.
    HWND window = view->GetWindow();
    view->PrepareDestroy();
    if (IsWindow(window))
        DestroyWindow(window);
    delete view;
}

void CUIController::DestroyViewById(LONG viewId)
{
    auto it = m_views.find(viewId);
    if (it == m_views.end())
        return;
    DestroyView(it->second);
    m_views.erase(it);
}

IApplicationView* CUIController::FindView(LONG viewId)
{
    auto it = m_views.find(viewId);
    return it == m_views.end() ? nullptr : it->second;
}

IWindowObject* CUIController::FindWindowObject(LONG id)
{
    auto it = m_windowObjects.find(id);
    return it == m_windowObjects.end() ? nullptr : it->second;
}

void CUIController::PostLayout(HWND window)
{
    // Posted, not sent, so the layout runs after the current work. The size in the message is 0,
    // so the receiver has to read the real size from its window.
    if (IsWindow(window))
        PostMessageW(window, WM_SIZE, SIZE_RESTORED, 0);
}

void CUIController::HideActionArea(bool hide)
{
    if (IsWindow(m_actionWindow))
        ShowWindow(m_actionWindow, hide ? SW_HIDE : SW_SHOW);
    if (m_actionVisibility)
        m_actionVisibility->SetVisible(!hide);
    if (m_splitter)
        PostLayout(m_splitter->GetParent());
}

void CUIController::HideToolbarArea(bool hide)
{
    // Unlike HideActionArea, this changes just the flag and asks the parent for a new layout; no
    // window is shown or hidden here.
    if (m_toolbarVisibility)
        m_toolbarVisibility->SetVisible(!hide);
    if (m_splitter)
        PostLayout(m_splitter->GetParent());
}

void CUIController::HideStatusArea(bool hide)
{
    if (m_statusVisibility)
        m_statusVisibility->SetVisible(!hide);
    if (m_splitter)
        PostLayout(m_splitter->GetParent());
}

void CUIController::HideIdentificationArea(bool hide)
{
    if (!m_identificationArea)
        return;
    HWND window = m_identificationArea->GetWindow();
    if (!IsWindow(window))
        return;
    ShowWindow(window, hide ? SW_HIDE : SW_SHOW);
    PostLayout(GetParent(window));
}

void CUIController::HideNavigationPane(bool hide)
{
    if (!m_editModel || !m_splitter)
        return;
    HWND left = m_splitter->GetSplitterPane(CFdtSplitterWindow::kLeftPane);
    HWND right = m_splitter->GetSplitterPane(CFdtSplitterWindow::kRightPane);
    if (hide) {
        // The right pane will stand alone, so a hidden page is shown before the splitter drops to
        // one pane.
        if (IsWindow(right) && !IsWindowVisible(right))
            ShowWindow(right, SW_SHOW);
        if (IsWindow(left))
            ShowWindow(left, SW_HIDE);
        m_splitter->SetDefaultActivePane(CFdtSplitterWindow::kRightPane);
        m_splitter->SetSinglePaneMode(CFdtSplitterWindow::kRightPane);
    } else if (m_splitter->GetSinglePaneMode() != CFdtSplitterWindow::kPaneNone) {
        // Panes count as 0 and 1 here, so the subtraction gives the other one: with pane 1 alone,
        // 1 - 1 = 0.
        HWND other = m_splitter->GetSplitterPane(1 - m_splitter->GetSinglePaneMode());
        if (IsWindow(other))
            ShowWindow(other, SW_SHOW);
        m_splitter->SetSinglePaneMode(CFdtSplitterWindow::kPaneNone);
    }
    m_splitter->UpdateSplitterLayout();
}

bool CUIController::IsNavigationPaneHidden()
{
    return m_splitter && m_splitter->GetSinglePaneMode() == CFdtSplitterWindow::kRightPane;
}

void CUIController::NotifyEditModel(ULONG helpContextId, ULONG contextHelpId)
{
    // A page's help request is a UI event like the others.
    if (m_editModel)
        RunEvent([&] { m_editModel->OnHelpRequest(helpContextId, contextHelpId); });
}

void CUIController::SetUserLevel(const _bstr_t& userLevel)
{
    // An unchanged level is dropped to spare the pages a refresh.
    if (userLevel == m_userLevel)
        return;
    m_userLevel = userLevel;
    RefreshEditState();
}

bool CUIController::IsEditAllowed()
{
    // Without an edit model nothing restricts editing.
    return m_editModel ? m_editModel->IsEditAllowed() : true;
}

void CUIController::RefreshEditState()
{
    for (auto& [id, view] : m_views)
        if (view)
            view->RefreshEditState();
}

void CUIController::OnViewStateChanged(LONG viewId)
{
    if (m_navigationArea)
        m_navigationArea->RefreshViewState(viewId);
    if (m_editModel)
        m_editModel->UpdateModificationState(0);
}

void CUIController::DestroyWindowObject(IWindowObject* object)
{
    if (!object)
        return;
    HWND window = object->GetWindowHandle();
    if (IsWindow(window))
        DestroyWindow(window);
    delete object;
}

void CUIController::SetActionArea(IActionArea* area, IInternalUpdateUI* updates, IWindowVisibility* visibility, HWND window)
{
    // The pointers may be null; the methods here test them before use.
    m_actionArea = area;
    m_actionUpdates = updates;
    m_actionVisibility = visibility;
    m_actionWindow = window;
}

void CUIController::SetIdentificationArea(IIdentificationArea* area, IInternalUpdateUI* updates)
{
    m_identificationArea = area;
    m_identificationUpdates = updates;
}

void CUIController::SetStatusArea(IStatusArea* area, IInternalUpdateUI* updates, IWindowVisibility* visibility)
{
    m_statusArea = area;
    m_statusUpdates = updates;
    m_statusVisibility = visibility;
}

void CUIController::SetToolbarArea(IToolbarArea* area, IInternalUpdateUI* updates, IWindowVisibility* visibility)
{
    m_toolbarArea = area;
    m_toolbarUpdates = updates;
    m_toolbarVisibility = visibility;
}

void CUIController::ApplyUpdate(LONG kind, const _bstr_t& text)
{
    // The global state is taken over before the receivers are called, so they already meet the new
    // user level and connection code. An attribute that is missing or empty leaves its value as it
    // was.
    if (kind == uikind::kGlobalState) {
        IXMLDOMDocument2Ptr document = LoadXmlDocument(text);
        if (document) {
            const _bstr_t privateDialog = GetXPathText(document, L"//@isPrivateDialogEnabled", L"");
            // The text 1 turns it on; other non-empty texts turn it off.
            if (privateDialog.length())
                m_privateDialogEnabled = privateDialog == _bstr_t(L"1");
            const _bstr_t level = GetXPathText(document, L"//@userLevel", L"");
            if (level.length())
                SetUserLevel(level);
            const _bstr_t state = GetXPathText(document, L"//@state", L"");
            if (state.length())
                m_connectionCode = ConnectionCodeOf(state);
        }
    }
    for (IInternalUpdateUI* receiver : {m_actionUpdates, m_identificationUpdates, m_statusUpdates, m_toolbarUpdates})
        if (receiver)
            receiver->OnUpdateUI(kind, text);
    if (m_editModel)
        m_editModel->OnUpdateUI(kind, text);
    // With the flag off, only the page in m_currentViewId gets the update.
    if (m_updateAllViews) {
        // A page must not remove itself from m_views inside OnUpdateUI, since that would break
        // this loop.
        for (auto& [id, view] : m_views)
            if (view)
                view->OnUpdateUI(kind, text);
    } else if (IApplicationView* view = FindView(m_currentViewId)) {
        view->OnUpdateUI(kind, text);
    }
    for (auto& [id, object] : m_windowObjects)
        if (object)
            object->Update(kind, text);
}

void CUIController::DestroyAll()
{
    if (m_hookKey)
        CDialogMessageHook::Unregister(m_hookKey, 1);
    // Each object has its own try block, so one that fails to close does not keep the rest from
    // being destroyed.
    for (auto& [id, object] : m_windowObjects) {
        try {
            if (object && object->IsCreated())
                object->Close();
            DestroyWindowObject(object);
        } catch (...) {
        }
    }
    m_windowObjects.clear();
    for (auto& [id, view] : m_views) {
        try {
            if (view && view->IsActivated())
                view->Deactivate();
            DestroyView(view);
        } catch (...) {
        }
    }
    m_views.clear();
    // With these pointers null, later calls do nothing: HandleEvent returns false and RequestView
    // returns at once.
    m_splitter = nullptr;
    m_actionArea = nullptr;
    m_identificationArea = nullptr;
    m_statusArea = nullptr;
    m_toolbarArea = nullptr;
    m_actionUpdates = m_identificationUpdates = m_statusUpdates = m_toolbarUpdates = nullptr;
    m_actionVisibility = m_statusVisibility = m_toolbarVisibility = nullptr;
    m_actionWindow = nullptr;
    m_editModel = nullptr;
}
