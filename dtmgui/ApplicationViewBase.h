// One page of the control: a scrollable child dialog holding the field
// controls of one GenericView of a layout description. It owns its
// controls and its layout manager, applies view data to the controls,
// sums up their states, keeps their tooltips and scrolls a control that
// gets the focus into view. T is the final class, TemplateId its dialog
// template.
#pragma once

#include "DialogMessageHook.h"
#include "IApplicationView.h"
#include "IApplicationViewLayout.h"
#include "IFdtControl.h"
#include "ILayoutItem.h"
#include "ILayoutManager.h"
#include "IUIController.h"
#include "TooltipRelay.h"
#include "UIHelpers.h"

#include "Conversions.h"

#include "platform/base/modules.h"
#include "platform/ui/atlui.h"
#include "platform/ui/commctrl.h"
#include "platform/ui/shell.h"
#include "platform/ui/wtl/ScrollImpl.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>

template <class T, WORD TemplateId>
class CApplicationViewBase : public CAxDialogImpl<T>, public CScrollImpl<T>, public IApplicationView, public IApplicationViewLayout {
public:
    enum { IDD = TemplateId };
    using Scroll = CScrollImpl<T>;

    CApplicationViewBase() = default;
    ~CApplicationViewBase() override { DestroyControls(); }
    // A copy would delete the same controls a second time.
    CApplicationViewBase(const CApplicationViewBase&) = delete;
    CApplicationViewBase& operator=(const CApplicationViewBase&) = delete;

    // Scroll messages go to the chained scroll base, and notifications from child windows are
    // reflected to the controls that sent them.
    BEGIN_MSG_MAP(CApplicationViewBase)
        MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
        MESSAGE_HANDLER(CDialogMessageHook::kFocusMovedMessage, OnFocusMoved)
        MESSAGE_HANDLER(WM_HELP, OnHelp)
        MESSAGE_HANDLER(WM_DESTROY, OnDestroy)
        CHAIN_MSG_MAP(Scroll)
        REFLECT_NOTIFICATIONS()
    END_MSG_MAP()

    virtual void SetViewId(ULONG viewId)
    {
        m_viewId = viewId;
        // Rebuilt with the new id while state and tag are kept. Controls added earlier keep the
        // parent id they were given.
        m_summary = ViewSummarizedInfo(m_summary.GetState(), viewId, m_summary.GetTag());
    }
    void SetTextResource(ITextResource* texts) { m_textResource = texts; }
    ITextResource* GetTextResource() const { return m_textResource; }

    // Takes the control; one of an id already held is neither added nor
    // deleted here (the caller keeps it).
    bool AddControl(IFdtControl* control)
    {
        if (!control)
            return false;
        const ULONG id = control->GetControlId();
        if (!m_controls.emplace(id, control).second)
            return false;
        // Only controls added after SetLayoutManager reach the manager. One that is no ILayoutItem
        // is passed as null, and an exception from the manager does not undo the insertion into
        // m_controls.
        if (m_layoutManager) {
            try {
                m_layoutManager->AddItem(dynamic_cast<ILayoutItem*>(control));
            } catch (...) {
            }
        }
        control->SetParentViewId(static_cast<LONG>(m_viewId));
        return true;
    }
    const std::map<ULONG, IFdtControl*>& Controls() const { return m_controls; }
    HWND GetTooltipWindow() const { return m_tooltip; }
    int GetToolInfoSize() const { return m_toolInfoSize; }

    // Scrolls so that the child window lies inside the client area.
    void ScrollIntoView(HWND window)
    {
        if (!::IsWindow(window) || !this->m_hWnd)
            return;
        // The rectangle is taken from screen to client coordinates and then shifted by the scroll
        // offset, which gives its place in the whole page, comparable with the offset whatever the
        // current scroll position.
        RECT r{};
        ::GetWindowRect(window, &r);
        ::MapWindowPoints(nullptr, this->m_hWnd, reinterpret_cast<POINT*>(&r), 2);
        ::OffsetRect(&r, this->m_ptOffset.x, this->m_ptOffset.y);
        RECT client{};
        ::GetClientRect(this->m_hWnd, &client);
        POINT offset = this->m_ptOffset;
        if (r.left < offset.x || r.right > offset.x + client.right)
            offset.x = r.right - client.right;
        // A window outside the view on either side is aligned with the bottom edge. With offset
        // 100 and a client height of 200, a control from 320 to 345 ends below 300, so the offset
        // becomes 345 - 200 = 145. The horizontal case above works the same way with the right
        // edge.
        if (r.top < offset.y || r.bottom > offset.y + client.bottom)
            offset.y = r.bottom - client.bottom;
        Scroll::SetScrollOffset(offset, TRUE);
    }

    // IApplicationView
    LONG GetViewId() override { return static_cast<LONG>(m_viewId); }
    HWND GetWindow() override { return this->m_hWnd; }
    bool IsActivated() override { return m_activated; }
    void Activate() override
    {
        if (m_activated)
            return;
        m_activated = true;
        // The relay is given the address of m_tooltip, not the handle, so the same address must be
        // used to unregister and the view must not go away while registered.
        RegisterTooltip(&m_tooltip, this->m_hWnd);
    }
    void Deactivate() override
    {
        if (!m_activated)
            return;
        UnregisterTooltip(&m_tooltip);
        m_activated = false;
    }
    void Update(const _bstr_t& viewData) override
    {
        IXMLDOMDocument2Ptr document = LoadXmlDocument(viewData);
        // Data that yields no document leaves the controls untouched.
        if (!document)
            return;
        // One pass over the data, each control's entry found by its tag (the
        // first in document order): a selection per control would search the
        // whole document again, and compile a new expression for every tag.
        std::map<std::wstring, IXMLDOMNodePtr> byTag;
        try {
            IXMLDOMNodeListPtr entries = document->selectNodes(L"//ControlData");
            for (LONG i = 0, n = entries ? entries->Getlength() : 0; i < n; ++i) {
                IXMLDOMElementPtr entry = entries->Getitem(i);
                if (!entry)
                    continue;
                const _variant_t tag = entry->getAttribute(L"tag");
                // Entries without a tag attribute are skipped. With duplicates, emplace keeps the
                // first.
                if (tag.vt == VT_BSTR)
                    byTag.emplace(tag.bstrVal ? tag.bstrVal : L"", entry);
            }
        } catch (...) {
            // Nothing has been applied yet, so a failure while reading leaves each control with
            // its old data.
            return;
        }
        for (auto& [id, control] : m_controls) {
            const _bstr_t tag = control->GetTag();
            // A control with an empty tag matches an entry whose tag attribute is empty. Controls
            // without an entry are not called and keep what they show.
            auto found = byTag.find(tag.length() ? static_cast<const wchar_t*>(tag) : L"");
            if (found != byTag.end())
                control->Update(found->second);
        }
    }
    void SetController(IUIController* controller) override { m_controller = controller; }
    bool GetScrollOffset(POINT* offset) override
    {
        if (offset)
            *offset = this->m_ptOffset;
        return true;
    }
    void SetScrollOffset(POINT offset) override { Scroll::SetScrollOffset(offset, TRUE); }
    void SetTooltip(HWND window, const _bstr_t& text) override
    {
        if (!::IsWindow(window))
            return;
        TTTOOLINFOW info = ToolOf(window);
        // lpszText wants a writable pointer, and the copy has to live until the messages below
        // have been sent.
        std::wstring copy = text.length() ? static_cast<const wchar_t*>(text) : L"";
        // The tool is deleted before it is added, so a repeated call replaces the text instead of
        // adding a second tool for the window. The maximum width lets long text wrap.
        info.lpszText = copy.data();
        ::SendMessageW(m_tooltip, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&info));
        ::SendMessageW(m_tooltip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&info));
        ::SendMessageW(m_tooltip, TTM_SETMAXTIPWIDTH, 0, 300);
    }
    void RemoveTooltip(HWND window) override
    {
        if (!::IsWindow(window))
            return;
        SetTooltip(window, L"");
        TTTOOLINFOW info = ToolOf(window);
        ::SendMessageW(m_tooltip, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&info));
    }
    void RefreshState(ULONG) override
    {
        if (!m_controller)
            return;
        LONG state = 0;
        _bstr_t tag(L"");
        for (auto& [id, control] : m_controls) {
            const LONG s = control->GetStatus();
            // The highest status wins, and on a tie the control with the lowest id, because the
            // map is ordered by id. Statuses 2, 4, 4 give state 4 with the second control's tag.
            if (s > state) {
                state = s;
                tag = control->GetTag();
            }
        }
        // A highest value outside 1 to 5 counts as state 0 without a tag.
        if (state < 1 || state > 5) {
            state = 0;
            tag = L"";
        }
        // The controller hears only of a changed state. When another control takes over the same
        // state, the stored tag stays.
        if (state == m_summary.GetState())
            return;
        // Stored before the call, so a controller that asks for GetState or GetSummary in its
        // handler sees the new values.
        m_summary = ViewSummarizedInfo(state, m_viewId, tag);
        m_controller->OnViewStateChanged(static_cast<LONG>(m_viewId));
    }
    LONG GetState() override { return m_summary.GetState(); }
    void OnUpdateUI(LONG, const _bstr_t&) override {}
    _bstr_t GetControlListXml() override
    {
        IXMLDOMDocument2Ptr document = LoadXmlDocument(L"<ListOfControls/>");
        if (!document)
            return L"";
        IXMLDOMElementPtr root = document->selectSingleNode(L"//ListOfControls");
        // A 32-bit id has at most 10 digits, so 16 characters hold it with the terminator.
        wchar_t id[16];
        std::swprintf(id, 16, L"%lu", static_cast<unsigned long>(m_viewId));
        root->setAttribute(L"id", _variant_t(id));
        // For view 7 with one control the result looks like <ListOfControls id="7"><Control
        // tag="A" showInstanceDatasetIcon="1"/></ListOfControls>, with the controls in id order.
        for (auto& [controlId, control] : m_controls) {
            IXMLDOMElementPtr element = document->createNode(_variant_t(static_cast<long>(NODE_ELEMENT), VT_I4), L"Control", L"");
            element->setAttribute(L"tag", _variant_t(control->GetTag()));
            element->setAttribute(L"showInstanceDatasetIcon", _variant_t(control->GetShowInstanceDatasetIcon() ? L"1" : L"0"));
            root->appendChild(element);
        }
        return document->Getxml();
    }
    void RefreshEditState() override
    {
        for (auto& [id, control] : m_controls)
            control->UpdateReadOnlyState();
    }
    void PrepareDestroy() override {}
    ViewSummarizedInfo GetSummary() override { return m_summary; }

    // IApplicationViewLayout
    ILayoutManager* GetLayoutManager() override { return m_layoutManager.get(); }
    // Takes ownership and deletes the manager held before. Controls already in the view are not
    // handed to the new one.
    void SetLayoutManager(ILayoutManager* manager) override { m_layoutManager.reset(manager); }
    void SetScrollSize(SIZE size) override
    {
        // The page returns to its origin before the new size applies; only the second call
        // redraws.
        Scroll::SetScrollOffset(0, 0, FALSE);
        Scroll::SetScrollSize(size.cx, size.cy, TRUE, true);
    }
    HWND GetLayoutWindow() override { return this->m_hWnd; }

protected:
    LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL&)
    {
        // Common controls before version 6 do not know the last field of TTTOOLINFOW, so a smaller
        // structure size has to be sent there.
        m_toolInfoSize = CommonControlsMajorVersion() < 6 ? 44 : 48;
        // A tooltip window that already exists is kept, so a repeated call does not create a
        // second one.
        if (!::IsWindow(m_tooltip) && ::IsWindow(this->m_hWnd)) {
            const DWORD style = BrowserMajorVersion() >= 5 ? TTS_BALLOON : 0;
            m_tooltip = ::CreateWindowExW(0, TOOLTIPS_CLASSW, nullptr, WS_POPUP | style, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                                          CW_USEDEFAULT, this->m_hWnd, nullptr, platform::ThisModuleInstance(), nullptr);
            ::SendMessageW(m_tooltip, TTM_ACTIVATE, TRUE, 0);
        }
        return FALSE; // the dialog manager does not set the focus
    }
    LRESULT OnFocusMoved(UINT, WPARAM wParam, LPARAM, BOOL&)
    {
        ScrollIntoView(reinterpret_cast<HWND>(wParam));
        return 0;
    }
    LRESULT OnHelp(UINT, WPARAM, LPARAM lParam, BOOL&)
    {
        const auto* help = reinterpret_cast<const HELPINFO*>(lParam);
        if (m_controller)
            m_controller->NotifyEditModel(m_viewId, help ? static_cast<ULONG>(help->dwContextId) : 0);
        return TRUE;
    }
    LRESULT OnDestroy(UINT, WPARAM, LPARAM, BOOL& handled)
    {
        // Left unhandled so that the default processing of the message still takes place.
        handled = FALSE;
        return 0;
    }

    void DestroyControls()
    {
        if (::IsWindow(m_tooltip))
            ::DestroyWindow(m_tooltip);
        for (auto& [id, control] : m_controls) {
            // The control closes down while its object still exists and is deleted only then. The
            // map holds plain pointers, so this loop is what ends the view's ownership, and
            // clearing the map afterwards keeps a second call from deleting them again.
            control->DestroyControl();
            delete control;
        }
        m_controls.clear();
        m_layoutManager.reset();
        UnregisterTooltip(&m_tooltip);
    }

    TTTOOLINFOW ToolOf(HWND window) const
    {
        TTTOOLINFOW info{};
        info.cbSize = static_cast<UINT>(std::min(48, m_toolInfoSize));
        // With this flag uId is a window handle. Together with the parent in hwnd it identifies
        // the tool, so SetTooltip and RemoveTooltip must both build it here to mean the same one.
        info.uFlags = TTF_IDISHWND;
        info.hwnd = ::GetParent(window);
        info.uId = reinterpret_cast<UINT_PTR>(window);
        info.hinst = platform::ThisModuleInstance();
        return info;
    }

    static DWORD CommonControlsMajorVersion()
    {
        // Finds the library only if it is already loaded, and adds no reference to release. When
        // it is absent the result 0 counts as older than version 6.
        HMODULE module = ::GetModuleHandleW(L"comctl32.dll");
        auto get = module ? reinterpret_cast<DLLGETVERSIONPROC>(::GetProcAddress(module, "DllGetVersion")) : nullptr;
        if (!get)
            return 0;
        DLLVERSIONINFO version{};
        // The size of the five DWORDs of DLLVERSIONINFO; DllGetVersion needs it set before the
        // call.
        version.cbSize = 20;
        return SUCCEEDED(get(&version)) ? version.dwMajorVersion : 0;
    }
    static ULONG BrowserMajorVersion()
    {
        try {
            const _bstr_t version = ReadRegistryString(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Internet Explorer", L"Version");
            if (!version.length())
                return 0;
            std::wstring text = static_cast<const wchar_t*>(version);
            // Takes the part before the first dot: "9.11.0" gives 9, and text without a dot is
            // used whole. A missing value or a failed conversion gives 0, and the tooltip is then
            // made without the balloon style.
            return CConversions::to_ulong(_bstr_t(text.substr(0, text.find(L'.')).c_str()), 10);
        } catch (...) {
            return 0;
        }
    }

    // The first member the tooltip relay reads through the holder address.
    HWND m_tooltip = nullptr;
    // Not owned, and may be null; the methods that use it check first.
    IUIController* m_controller = nullptr;
    ULONG m_viewId = 0;
    std::unique_ptr<ILayoutManager> m_layoutManager;
    ITextResource* m_textResource = nullptr;
    // Keyed by control id, which fixes the order of each loop over the controls. The pointers are
    // owned by the view.
    std::map<ULONG, IFdtControl*> m_controls;
    bool m_activated = false;
    // The state last reported to the controller, against which RefreshState compares.
    ViewSummarizedInfo m_summary;
    // Holds until OnInitDialog picks the size for the loaded common controls.
    int m_toolInfoSize = 40;
};
