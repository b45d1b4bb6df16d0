/*
 * Puts a DTM's control on screen and lets the frame look into it. The constructor works in a fixed
 * order: find the control, create it, make a window of its extent, activate it there, bind it to
 * the DTM. Close takes this down again and is reached from the holder, the destructor, a failed
 * construction and the window's own WM_CLOSE. The remaining methods search the control's child
 * windows and talk to them by window messages; once the control is closed they find no window and
 * return empty, null or false, or do nothing.
 */
#include "frame/ControlHost.h"

#include "frame/DtmCalls.h"
#include "frame/FrameDocuments.h"
#include "frame/FrameError.h"
#include "frame/ServerRegistration.h"

#include "platform/com/activation.h"
#include "platform/fdt/fdtcontrol.h"
#include "platform/ui/commctrl.h"
#include "platform/ui/winuser.h"

#include <algorithm>
#include <cwctype>

namespace frame {

namespace {

std::wstring ClassOf(HWND window)
{
    wchar_t name[128] = {};
    GetClassNameW(window, name, 128);
    return name;
}

// The tree-view class itself, or a class of the control's own made over it
// (whose name says it is a tree).
bool IsTree(HWND window)
{
    std::wstring name = ClassOf(window);
    for (auto& c : name)
        c = static_cast<wchar_t>(std::towlower(c));
    return name.find(L"tree") != std::wstring::npos;
}

BOOL CALLBACK FindTree(HWND window, LPARAM param)
{
    auto* found = reinterpret_cast<HWND*>(param);
    if (!*found && IsTree(window))
        *found = window;
    // FALSE ends the enumeration, so the first match is the one kept.
    return *found ? FALSE : TRUE;
}

// The first child window of a class (`param` points at the search).
struct Search {
    const wchar_t* windowClass;
    HWND found = nullptr;
};

BOOL CALLBACK FindOfClass(HWND window, LPARAM param)
{
    auto* search = reinterpret_cast<Search*>(param);
    // The class name must match exactly, case included, unlike the loose test for trees.
    if (!search->found && ClassOf(window) == search->windowClass)
        search->found = window;
    return search->found ? FALSE : TRUE;
}

} // namespace

ControlHost::UserInterface ControlHost::Find(IUnknown* dtm, const std::wstring& systemTag)
{
    DtmCalls calls(dtm, systemTag);
    const int function = FrameDocuments::UserInterfaceFunction(calls.Functions(L"engineering"));
    if (function < 0)
        throw FrameError(systemTag + L" offers no user-interface function");
    UserInterface ui;
    ui.functionCall = FrameDocuments::FunctionCall(function);
    ui.progId = calls.ControlProgId(ui.functionCall);
    return ui;
}

// Find runs among the initialisers, so a DTM without a user interface fails before anything is
// created.
ControlHost::ControlHost(IUnknown* dtm, const std::wstring& systemTag, const std::wstring& title)
    : m_tag(systemTag), m_title(title), m_interface(Find(dtm, systemTag))
{
    CLSID clsid{};
    // Until the control exists there is nothing to take down, so these first failures throw
    // directly instead of going through Fail.
    HRESULT hr = CLSIDFromProgID(m_interface.progId.c_str(), &clsid);
    if (FAILED(hr))
        throw FrameError(L"the control " + m_interface.progId + L" of " + m_tag + L" is not registered: " + FrameError::ResultText(hr));
    // Clears the thread's error object, so that one found after the creation does not stem from an
    // earlier call.
    SetErrorInfo(0, nullptr);
    hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, uuidof<IUnknown>(), reinterpret_cast<void**>(&m_control.p));
    if (FAILED(hr))
        throw FrameError(L"the control " + m_interface.progId + L" cannot be created: " + ServerRegistration::CreationFailure(hr));

    // The window takes the control's natural extent.
    SIZEL extent{};
    CComQIPtr<IOleObject> object(m_control);
    if (!object)
        Fail(L"is no in-place control (no IOleObject)", E_NOINTERFACE);
    if (FAILED(hr = object->GetExtent(DVASPECT_CONTENT, &extent)))
        Fail(L"tells no extent", hr);
    // OLE gives extents in hundredths of a millimetre: 2540 is one inch.
    const RECT rect{0, 0, HimetricToPixels(extent.cx), HimetricToPixels(extent.cy)};
    // The class is registered once per process, by the first host. A failed registration is not
    // tested here; it shows when the window cannot be created.
    static const bool registered = [] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof(wc);
        wc.lpfnWndProc = &WindowProc;
        wc.lpszClassName = kWindowClass;
        return RegisterClassExW(&wc) != 0;
    }();
    (void)registered;
    m_window = CreateWindowExW(0, kWindowClass, title.c_str(), WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, rect.right, rect.bottom,
                               nullptr, nullptr, nullptr, nullptr);
    if (!m_window)
        Fail(L"gets no window", E_FAIL);
    // Set only after creation: messages sent during CreateWindowExW find no host and take the
    // default handling.
    SetWindowLongPtrW(m_window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));

    m_site = ControlSite::Create(m_window);
    if (FAILED(hr = ControlSite::Activate(m_control, m_site, rect)))
        Fail(L"cannot be activated in place", hr);
    CComQIPtr<IDtmActiveXControl> fdt(m_control);
    if (!fdt)
        Fail(L"is no DTM control (no IDtmActiveXControl)", E_NOINTERFACE);
    VARIANT_BOOL bound = VARIANT_FALSE;
    // Only a failed call throws. A control that answers but declines the DTM stays open, and
    // Bound() tells so.
    if (FAILED(hr = fdt->Init(_bstr_t(m_tag.c_str()), _bstr_t(m_interface.functionCall.c_str()), dtm, &bound)))
        Fail(L"cannot be bound to the DTM", hr);
    m_bound = bound == VARIANT_TRUE;
    RefreshTitle();
}

ControlHost::~ControlHost() { Close(); }

void ControlHost::Fail(const std::wstring& what, HRESULT hr)
{
    const std::wstring text = L"the control " + m_interface.progId + L" of " + m_tag + L" " + what + L": " + FrameError::ResultText(hr);
    // A constructor that throws gets no destructor call, so the window and the site have to be
    // given up here.
    Close();
    throw FrameError(text);
}

void ControlHost::Close()
{
    if (m_closing)
        return;
    // Set before the control is called, so a Close that comes back in from the control or the
    // window returns at once. It is never reset: a closed host stays closed.
    m_closing = true;
    if (m_control) {
        // The control lets the DTM go (it unregisters), then leaves its
        // window; its failures change nothing of that.
        if (CComQIPtr<IDtmActiveXControl> fdt{m_control}) {
            VARIANT_BOOL released = VARIANT_FALSE;
            fdt->PrepareToRelease(&released);
        }
        if (CComQIPtr<IOleObject> object{m_control}) {
            object->Close(OLECLOSE_NOSAVE);
            // The control lets go of the site before its own last reference here is released.
            object->SetClientSite(nullptr);
        }
        m_control.Release();
    }
    if (m_window) {
        HWND window = m_window;
        // The member and the window's back pointer are cleared before the window is destroyed, so
        // IsOpen() is false already and the messages of the destruction do not reach this host.
        m_window = nullptr;
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        DestroyWindow(window);
    }
    // The site goes last, as the control may call it until it has been closed.
    if (m_site) {
        m_site->Release();
        m_site = nullptr;
    }
}

LRESULT CALLBACK ControlHost::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* host = reinterpret_cast<ControlHost*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (host) {
        switch (message) {
        // Returning 0 keeps the default handling from destroying the window a second time.
        case WM_CLOSE:
            // Closing the window closes the control.
            host->Close();
            return 0;
        case WM_SIZE:
            if (CComQIPtr<IOleInPlaceObject> inPlace{host->m_control}) {
                // The client size is packed in lParam, width low and height high: 0x00C80140 is
                // 320 by 200.
                const RECT rect{0, 0, LOWORD(lParam), HIWORD(lParam)};
                inPlace->SetObjectRects(&rect, &rect);
            }
            return 0;
        case WM_ERASEBKGND:
            // Claims the background as erased, so nothing is painted beneath the control.
            return 1;
        default:
            break;
        }
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

HWND ControlHost::ControlWindow() const
{
    HWND window = nullptr;
    if (CComQIPtr<IOleWindow> ole{m_control})
        ole->GetWindow(&window);
    return window;
}

HWND ControlHost::NavigationTree() const
{
    HWND tree = nullptr;
    // The enumeration covers nested children at any depth, not just the control's direct ones.
    if (HWND control = ControlWindow())
        EnumChildWindows(control, &FindTree, reinterpret_cast<LPARAM>(&tree));
    return tree;
}

bool ControlHost::Shows(const std::wstring& text) const
{
    struct Search {
        const std::wstring* text;
        bool found;
    } search{&text, false};
    if (HWND control = ControlWindow())
        EnumChildWindows(
            control,
            [](HWND window, LPARAM p) -> BOOL {
                auto* s = reinterpret_cast<Search*>(p);
                wchar_t shown[512] = {};
                GetWindowTextW(window, shown, 512);
                // The whole text must be equal, not a part of it. The buffer holds 511 characters,
                // so a longer text is never found.
                s->found = *s->text == shown;
                return !s->found;
            },
            reinterpret_cast<LPARAM>(&search));
    return search.found;
}

bool ControlHost::Busy() const
{
    HWND tree = NavigationTree();
    // Without a tree there is nothing to be disabled, and the control counts as not busy.
    return tree && !IsWindowEnabled(tree);
}

std::wstring ControlHost::EntryText(HWND tree, HTREEITEM item)
{
    // Labels are cut at 255 characters; the zeroed buffer leaves an empty label when the tree does
    // not answer.
    wchar_t text[256] = {};
    TVITEMW tv{};
    tv.mask = TVIF_TEXT;
    tv.hItem = item;
    tv.pszText = text;
    tv.cchTextMax = 256;
    SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&tv));
    return text;
}

std::wstring ControlHost::CurrentPage() const
{
    HWND tree = NavigationTree();
    // The caret item is the tree's selected entry.
    auto item = tree ? reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CARET, 0)) : nullptr;
    return item ? EntryText(tree, item) : std::wstring();
}

void ControlHost::ShowProgress(bool shown, long percent)
{
    Search search{PROGRESS_CLASSW};
    if (HWND control = ControlWindow())
        EnumChildWindows(control, &FindOfClass, reinterpret_cast<LPARAM>(&search));
    HWND bar = search.found;
    if (!bar)
        return;
    if (shown) {
        // The range is set on each call, so the position is a percentage whatever range the bar
        // had. A percent of 130 shows as 100, one of -5 as 0.
        SendMessageW(bar, PBM_SETRANGE, 0, MAKELPARAM(0, 100));
        SendMessageW(bar, PBM_SETPOS, static_cast<WPARAM>(std::clamp(percent, 0L, 100L)), 0);
    }
    ShowWindow(bar, shown ? SW_SHOW : SW_HIDE);
}

void ControlHost::ShowMessage(const std::wstring& text, const std::wstring& tip)
{
    Search search{STATUSCLASSNAMEW};
    if (HWND control = ControlWindow())
        EnumChildWindows(control, &FindOfClass, reinterpret_cast<LPARAM>(&search));
    if (!search.found)
        return;
    const auto parts = SendMessageW(search.found, SB_GETPARTS, 0, 0);
    // Panes count from zero: with three parts the last is 2. A bar that reports none is addressed
    // at 0.
    const WPARAM last = static_cast<WPARAM>(parts > 0 ? parts - 1 : 0);
    SendMessageW(search.found, SB_SETTEXTW, last, reinterpret_cast<LPARAM>(text.c_str()));
    SendMessageW(search.found, SB_SETTIPTEXTW, last, reinterpret_cast<LPARAM>(tip.c_str()));
}

std::wstring ControlHost::RefreshTitle()
{
    const std::wstring page = CurrentPage();
    const std::wstring title = page.empty() ? m_title : m_title + L" - " + page;
    if (m_window) {
        wchar_t shown[512] = {};
        GetWindowTextW(m_window, shown, 512);
        // The title is set only when it differs, which spares the window needless updates when
        // this is called often.
        if (title != shown)
            SetWindowTextW(m_window, title.c_str());
    }
    return title;
}

} // namespace frame
