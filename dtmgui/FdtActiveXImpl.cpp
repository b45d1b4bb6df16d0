/*
 * Hosts the control's frame: it builds the child areas when the host dialog is initialised, stacks
 * them on resize and ties them to one controller. Init stores the DTM, registers the control with
 * it and runs CreateLayout, which fills the areas and starts the edit model; PrepareToRelease or
 * DetachDtm undoes this through Unbind. Updates from the DTM enter through Update and either reach
 * the controller at once or queue in m_updates, from which posted messages replay them in order.
 * SetEditModel and SetProgId have to precede Init, which uses both values.
 */
#include "FdtActiveXImpl.h"

#include "ControlTemplates.h"
#include "IUIEditModel.h"
#include "IconLibrary.h"
#include "NavigationArea.h"
#include "TooltipRelay.h"
#include "UIHelpers.h"
#include "UIUpdateKinds.h"

#include "platform/fdt/fdtcontrol.h"
#include "platform/fdt/satellite.h"
#include "platform/ui/commctrl.h"

#include <algorithm>
#include <cwchar>

namespace {

constexpr DWORD kPaneStyle = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_TABSTOP;

// The DTM's interface I, or null when it has none (E_NOINTERFACE); any
// other failure of the query raises it.
template <class I>
CComPtr<I> Query(IUnknown* dtm)
{
    CComPtr<I> itf;
    if (!dtm)
        return itf;
    const HRESULT hr = dtm->QueryInterface(uuidof<I>(), reinterpret_cast<void**>(&itf.p));
    if (FAILED(hr) && hr != E_NOINTERFACE)
        _com_issue_error(hr);
    return itf;
}

std::wstring Text(const _bstr_t& text)
{
    return text.length() ? std::wstring(static_cast<const wchar_t*>(text)) : std::wstring();
}

} // namespace

CFdtActiveXImpl::CFdtActiveXImpl() : m_navigationArea(std::make_unique<CNavigationArea>())
{
    controltemplates::Ensure();
    m_controller.SetAfterEvent([this] { ScheduleReplays(); });
}

// The reporter's display entry holds a callback that captures this object, so it must not outlive
// the object even if WM_DESTROY never came.
CFdtActiveXImpl::~CFdtActiveXImpl() { CUIErrorReporter::RemoveDisplay(this); }

void CFdtActiveXImpl::SetNavigationArea(std::unique_ptr<INavigationArea> area)
{
    // Once the children exist, the controller and the splitter refer to the present area, so a
    // late replacement is ignored and destroyed on return.
    if (area && !m_childrenCreated)
        m_navigationArea = std::move(area);
}

BOOL CFdtActiveXImpl::ProcessHostMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult)
{
    switch (uMsg) {
    case WM_INITDIALOG:
        OnCreate(hWnd);
        lResult = 1;
        return TRUE;
    case WM_SIZE:
        Layout(hWnd);
        lResult = 0;
        return TRUE;
    case WM_DESTROY:
        OnDestroy();
        lResult = 0;
        return FALSE; // the default handling runs as well
    case WM_ERASEBKGND:
        // A nonzero result tells Windows that the background is done, so the host is not erased
        // beneath its child areas on each resize.
        lResult = 1;
        return TRUE;
    case WM_NOTIFY: {
        auto* header = reinterpret_cast<NMHDR*>(lParam);
        if (!header || header->code != TTN_GETDISPINFOW)
            return FALSE;
        lResult = m_toolbarArea.IsWindow() ? m_toolbarArea.GetTooltipText(static_cast<UINT>(header->idFrom),
                                                                            reinterpret_cast<NMTTDISPINFOW*>(lParam))
                                           : 0;
        return TRUE;
    }
    case kReplayUpdateMessage:
        ReplayOne();
        lResult = 0;
        return TRUE;
    default:
        return FALSE;
    }
}

void CFdtActiveXImpl::OnCreate(HWND host)
{
    AcquireIcons();
    InstallTooltipRelay();

    m_controller.SetHookKey(&m_hookKey);
    m_controller.SetSplitter(&m_splitter);
    // The action area has no window yet, so its handle is passed as null here and supplied by the
    // second SetActionArea call, after Create.
    m_controller.SetActionArea(&m_actionArea, &m_actionArea, &m_actionArea, nullptr);
    m_controller.SetIdentificationArea(&m_identificationArea, &m_identificationArea);
    m_controller.SetStatusArea(&m_statusArea, &m_statusArea, &m_statusArea);
    m_controller.SetToolbarArea(&m_toolbarArea, &m_toolbarArea, &m_toolbarArea);
    m_controller.SetNavigationArea(m_navigationArea.get());
    m_navigationArea->SetController(&m_controller);
    m_actionArea.SetController(&m_controller);
    m_toolbarArea.SetController(&m_controller);
    m_statusArea.SetEventSink(&m_controller);
    m_statusArea.SetTextResource(&m_textProvider);

    m_splitter.Create(host, RECT{0, 0, 0, 0}, nullptr, kPaneStyle, WS_EX_CONTROLPARENT | WS_EX_CLIENTEDGE);
    m_splitter.SetFullDragging(false);
    HWND tree = m_navigationArea->Create(m_splitter, kPaneStyle | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_SHOWSELALWAYS, 0);
    m_statusArea.Create(host);
    // A field control's handler that fails shows its message here.
    CUIErrorReporter::AddDisplay(this, host, [this](const _bstr_t& message) { m_statusArea.SetMessageText(message); });
    m_toolbarArea.Create(host, &m_textProvider);
    m_identificationArea.Create(host);
    m_actionArea.Create(host);
    m_controller.SetActionArea(&m_actionArea, &m_actionArea, &m_actionArea, m_actionArea.m_hWnd);

    CDialogMessageHook::Register(&m_hookKey, 2, m_actionArea);
    CDialogMessageHook::Register(&m_hookKey, 0, tree);
    CDialogMessageHook::Register(&m_hookKey, 4, m_identificationArea);

    m_splitter.SetSplitterPane(CFdtSplitterWindow::kLeftPane, tree);
    // Until this is set Layout returns at once, so size messages sent while the children are being
    // made have no effect; the posted WM_SIZE then brings the first real layout. Its size
    // arguments do not matter, because Layout reads the client rectangle itself.
    m_childrenCreated = true;
    PostMessageW(host, WM_SIZE, SIZE_RESTORED, 0);
}

void CFdtActiveXImpl::Layout(HWND host)
{
    if (!m_childrenCreated || !IsWindow(host))
        return;
    RECT client{};
    GetClientRect(host, &client);
    const int width = client.right, height = client.bottom;
    // Height is granted in the order status, toolbar, action, identification, each capped at what
    // is left, and the splitter gets the rest, which therefore cannot be negative. With 300 pixels
    // and heights of 20, 30, 40 and 50, the remainders are 280, 250 and 210, and the splitter gets
    // 160. Hidden areas count as zero.
    const int status = m_statusArea.IsVisible() ? std::min(m_statusArea.GetHeight(), height) : 0;
    const int r1 = height - status;
    const int toolbar = m_toolbarArea.IsVisible() ? std::min(m_toolbarArea.GetHeight(), r1) : 0;
    const int r2 = r1 - toolbar;
    const int action = m_actionArea.IsVisible() ? std::min(m_actionArea.GetHeight(), r2) : 0;
    const int r3 = r2 - action;
    const int identification = m_identificationArea.IsWindowVisible() ? std::min(m_identificationArea.GetHeight(), r3) : 0;
    const int splitter = r3 - identification;

    // From top to bottom the order is identification, toolbar, splitter, action, status, unlike
    // the order in which height was granted. In the example the tops are 0, 50, 80, 240 and 280.
    m_identificationArea.MoveWindow(0, 0, width, identification, TRUE);
    m_toolbarArea.MoveWindow(0, identification, width, toolbar, TRUE);
    m_splitter.MoveWindow(0, identification + toolbar, width, splitter, TRUE);
    m_actionArea.MoveWindow(0, identification + toolbar + splitter, width, action, TRUE);
    m_statusArea.Move(0, height - status, width, status, TRUE);
    m_actionArea.Invalidate();
    m_actionArea.UpdateWindow();
    m_splitter.ShowWindow(SW_HIDE);
    m_splitter.ShowWindow(SW_SHOW);
}

void CFdtActiveXImpl::PlaceSplitter(HWND host)
{
    RECT client{};
    GetClientRect(host, &client);
    const double ratio = m_controller.GetNavigationRatio();
    // A nonzero ratio is a share of the client width and wins over the fixed width; 0.25 of 800
    // pixels puts the bar at 200.
    const int position = ratio != 0.0 ? static_cast<int>(ratio * client.right) : static_cast<int>(m_controller.GetNavigationWidth());
    m_splitter.SetSplitterPos(position, true);
}

HRESULT CFdtActiveXImpl::Init(BSTR systemTag, BSTR functionCall, IUnknown* dtm, VARIANT_BOOL* result)
{
    if (!result)
        return E_POINTER;
    *result = VARIANT_FALSE;
    if (!dtm)
        return S_OK;
    const std::wstring call = functionCall ? std::wstring(functionCall, SysStringLen(functionCall)) : std::wstring();
    // A null DTM or a function call that does not name the schema is a refusal, not an error: the
    // result stays VARIANT_FALSE, the call returns S_OK and no member has changed.
    if (call.find(L"x-schema:DTMFunctionCallSchema.xml") == std::wstring::npos)
        return S_OK;
    try {
        m_systemTag = systemTag ? _bstr_t(systemTag) : _bstr_t(L"");
        m_dtm = Query<IUnknown>(dtm);
        m_functionCall = _bstr_t(call.c_str());
        if (m_dtm) {
            CComPtr<IDtmActiveXControl> self;
            if (CComPtr<IUnknown> unknown = GetControlUnknown())
                self = Query<IDtmActiveXControl>(unknown);
            VARIANT_BOOL locked = VARIANT_FALSE;
            bool registered = false;
            if (CComPtr<IDTMBaseServices> services = Query<IDTMBaseServices>(m_dtm)) {
                m_textProvider.SetBaseServices(services);
                if (self) {
                    services->RegisterActiveXControl(m_progId, m_systemTag, self, VARIANT_TRUE, &locked);
                    registered = true;
                }
            }
            if (registered) {
                // The lock answer is kept so that closing asks the DTM to release the lock only
                // when it was obtained here.
                m_dataSetLocked = locked == VARIANT_TRUE;
                m_controller.SetDataSetLocked(m_dataSetLocked);
                *result = VARIANT_TRUE;
            }
        }
        // This part runs even when no registration took place, so the layout is still built while
        // the result stays VARIANT_FALSE.
        m_controller.SetTextResource(&m_textProvider);
        m_controller.SetProgId(m_progId);
        CreateLayout();
    } catch (const _com_error& e) {
        return e.Error();
    }
    return S_OK;
}

void CFdtActiveXImpl::CreateLayout()
{
    // The refresh comes first so that the controller knows the user level before Initialize, where
    // a model may already ask IsEditAllowed. Attach precedes Initialize for the same reason: the
    // model needs its controller and DTM services by then.
    RefreshIdentification();
    if (m_editModel) {
        m_editModel->Attach(&m_controller, &m_textProvider, m_dtm, m_systemTag, m_progId);
        m_editModel->SetFunctionCall(m_functionCall);
        m_controller.SetEditModel(m_editModel);
        m_editModel->Initialize();
    }
    HWND host = GetHostWindow();
    if (IsWindow(host)) {
        Layout(host);
        PlaceSplitter(host);
    }
    m_navigationArea->SelectFirstRootItem();
    if (IsWindow(host)) {
        SetFocus(host);
        if (HWND tree = m_navigationArea->GetWindow())
            SetFocus(tree);
    }
}

void CFdtActiveXImpl::RefreshIdentification()
{
    try {
        _bstr_t info(L"");
        if (CComPtr<IDTMBaseServices> services = Query<IDTMBaseServices>(m_dtm))
            services->GetDTMInfo(info.GetAddress());
        IXMLDOMDocument2Ptr document = LoadXmlDocument(info);
        // Without a parsed document each lookup yields its fallback, so the texts become empty and
        // the private dialog counts as disabled.
        auto value = [&](const wchar_t* path, const wchar_t* fallback = L"") {
            return document ? GetXPathText(document, path, fallback) : _bstr_t(fallback);
        };
        m_identificationArea.SetLine1Text(m_textProvider.Translate(value(L"//@name")));
        const _bstr_t description = value(L"//@deviceDescription");
        if (description.length())
            m_identificationArea.SetLine2Text(m_textProvider.Translate(description));
        const LONG code = ConnectionCodeOf(Text(value(L"//@state")).c_str());
        m_statusArea.SetConnectionState(code);
        m_controller.SetOnlineState(code);
        m_statusArea.SetDataSetStateText(value(L"//@dataSetState"));
        const _bstr_t level = value(L"//@userLevel");
        m_controller.SetUserLevel(level);
        m_statusArea.SetUserLevelText(level);
        if (m_editModel)
            m_editModel->SetUserLevel(level);
        m_controller.SetPrivateDialogEnabled(value(L"//@isPrivateDialogEnabled", L"0") == _bstr_t(L"1"));
    } catch (...) {
        // The areas keep what they showed.
    }
}

void CFdtActiveXImpl::Unbind(bool releaseLock)
{
    DetachEditModel();
    // The DTM may already be gone (released by the frame first): its
    // answers, and failures, do not keep the control from closing.
    try {
        if (CComPtr<IDTMBaseServices> services = Query<IDTMBaseServices>(m_dtm)) {
            VARIANT_BOOL unregistered = VARIANT_FALSE;
            services->UnregisterActiveXControl(m_systemTag, releaseLock ? VARIANT_TRUE : VARIANT_FALSE, &unregistered);
        }
    } catch (...) {
    }
    ForgetDtm();
}

void CFdtActiveXImpl::DetachEditModel()
{
    if (m_editModel) {
        m_editModel->ReleaseDtm();
        m_controller.SetEditModel(nullptr);
        // A later Init therefore has no edit model to attach unless SetEditModel is called again.
        m_editModel = nullptr;
    }
}

void CFdtActiveXImpl::ForgetDtm()
{
    // ForgetDtm is also called without Unbind, so the model is detached here too; after Unbind
    // this finds m_editModel null and does nothing.
    DetachEditModel();
    m_textProvider.SetBaseServices(nullptr);
    m_dtm.Release();
    m_updates.clear();
}

HRESULT CFdtActiveXImpl::PrepareToRelease(VARIANT_BOOL* result)
{
    if (!result)
        return E_POINTER;
    // The edit model can veto the release; nothing has been unbound at that point, so the control
    // goes on working and the caller can ask again.
    if (m_editModel && !m_editModel->CanClose()) {
        *result = VARIANT_FALSE;
        return S_OK;
    }
    if (m_dtm)
        Unbind(m_dataSetLocked);
    m_updates.clear();
    *result = VARIANT_TRUE;
    return S_OK;
}

HRESULT CFdtActiveXImpl::Update(LONG kind, VARIANT data)
{
    // An update arriving during a UI event is queued, and so is one arriving while older entries
    // wait, since applying it at once would overtake them. If A is queued and the event has ended,
    // B goes behind A and posts its own replay message, because ScheduleReplays counted only A.
    if (m_deferUpdates && (m_controller.IsUpdateDeferred() || !m_updates.empty())) {
        m_updates.push_back(std::make_unique<UpdateUIInfo>(kind, data));
        if (!m_controller.IsUpdateDeferred() && IsWindow(GetHostWindow()))
            PostMessageW(GetHostWindow(), kReplayUpdateMessage, 0, 0);
        return S_OK;
    }
    return Apply(kind, data);
}

HRESULT CFdtActiveXImpl::Apply(LONG kind, const VARIANT& data)
{
    try {
        _bstr_t text;
        // A null BSTR counts as empty text. Other types are converted, so a VT_I4 of 5 arrives as
        // "5"; a failed conversion or an exception ends as E_FAIL and does not cross the COM
        // boundary.
        if (data.vt == VT_BSTR) {
            text = data.bstrVal ? _bstr_t(data.bstrVal) : _bstr_t(L"");
        } else {
            _variant_t converted;
            if (FAILED(VariantChangeType(&converted, &data, 0, VT_BSTR)))
                return E_FAIL;
            text = converted.bstrVal ? _bstr_t(converted.bstrVal) : _bstr_t(L"");
        }
        m_controller.ApplyUpdate(kind, text);
    } catch (...) {
        return E_FAIL;
    }
    return S_OK;
}

void CFdtActiveXImpl::ScheduleReplays()
{
    HWND host = GetHostWindow();
    if (!IsWindow(host)) {
        // No window to post to: the updates are applied now, in order.
        while (!m_updates.empty() && !m_controller.IsUpdateDeferred())
            ReplayOne();
        return;
    }
    // A surplus message is harmless: ReplayOne returns when it finds the queue empty.
    for (std::size_t i = 0; i < m_updates.size(); ++i)
        PostMessageW(host, kReplayUpdateMessage, 0, 0);
}

void CFdtActiveXImpl::ReplayOne()
{
    // While a UI event is still running the update waits for the replay
    // that follows that event; it is never dropped.
    if (m_updates.empty() || m_controller.IsUpdateDeferred())
        return;
    // The entry leaves the queue before it is applied, so a replay nested inside Apply cannot run
    // it twice.
    std::unique_ptr<UpdateUIInfo> info = std::move(m_updates.front());
    m_updates.pop_front();
    Apply(info->Kind(), info->Data());
}

void CFdtActiveXImpl::OnDestroy()
{
    CDialogMessageHook::Unregister(&m_hookKey, 2);
    CDialogMessageHook::Unregister(&m_hookKey, 0);
    CDialogMessageHook::Unregister(&m_hookKey, 4);
    CUIErrorReporter::RemoveDisplay(this);
    m_controller.DestroyAll();
    // The flag keeps the icons and the tooltip relay from being given back without a completed
    // OnCreate or a second time; clearing it also turns later Layout calls into no-ops.
    if (m_childrenCreated) {
        ReleaseIcons();
        RemoveTooltipRelay();
    }
    m_childrenCreated = false;
}
