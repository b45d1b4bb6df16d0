// The dialog manager: dialogs from templates, base units, tab and group
// order, IsDialogMessageW and the dialog class's default procedure.
#include "platform/ui/resources.h"
#include "platform/ui/uistate.h"
#include "platform/ui/wingdi.h"

#include <algorithm>

namespace platform::ui {

namespace {

// Builds dialog windows out of parsed templates and gives them their keyboard behaviour. Creation
// makes a hidden window, stores the dialog procedure, adds the controls and sends WM_INITDIALOG
// before anything is shown. Messages then arrive at DefDlgProcW, which offers them to the stored
// procedure first and handles the remainder itself. IsDialogMessageW turns keys into focus moves
// and WM_COMMAND with the help of the tab and group searches. The last focused control, the
// default id and the end result live in per-window state that is touched under UiMutex.
constexpr int kBaseX = 6;
constexpr int kBaseY = 13;

// Tests the window's own style bits; a hidden or disabled ancestor goes unnoticed here.
bool Usable(HWND h)
{
    DWORD style = StyleOf(h);
    return (style & WS_VISIBLE) && !(style & WS_DISABLED);
}

// Every shown, enabled window the dialog manager walks, in tab order:
// children in z-order, a control-parent child replaced by its own walk.
void Walk(HWND parent, std::vector<HWND>& out)
{
    for (HWND child : ChildrenOf(parent)) {
        // An unusable container is skipped before the recursion, so its children stay out of the
        // walk even when their own bits are fine.
        if (!IsWindow(child) || !Usable(child))
            continue;
        if (ExStyleOf(child) & WS_EX_CONTROLPARENT)
            Walk(child, out);
        else
            out.push_back(child);
    }
}

// The window of the walk that stands for hCtl: itself or its nearest
// ancestor below hDlg that is in the walk.
std::ptrdiff_t IndexOf(const std::vector<HWND>& walk, HWND hDlg, HWND hCtl)
{
    // The climb serves focus inside a compound control: the inner window is not in the walk, but
    // its parent is.
    for (HWND h = hCtl; h && h != hDlg; h = GetParent(h)) {
        auto it = std::find(walk.begin(), walk.end(), h);
        if (it != walk.end())
            return it - walk.begin();
    }
    return -1;
}

UINT DialogCode(HWND h, const MSG* msg = nullptr)
{
    // With a message, the control can answer for that very key; without one, both parameters are
    // zero and the answer is general.
    return static_cast<UINT>(SendMessageW(h, WM_GETDLGCODE, msg ? msg->wParam : 0, reinterpret_cast<LPARAM>(msg)));
}

void FocusControl(HWND hDlg, HWND target)
{
    if (!target)
        return;
    SetFocus(target);
    // A control that reports a selectable text gets all of it selected, so typing replaces the old
    // content.
    if (DialogCode(target) & DLGC_HASSETSEL)
        SendMessageW(target, EM_SETSEL, 0, -1);
    // Locked only after the messages above, so the control's handlers do not run under a lock
    // taken here. WM_SETFOCUS reads lastFocus to bring the focus back.
    std::lock_guard<std::recursive_mutex> lock(UiMutex());
    if (auto* s = StateLocked(hDlg))
        s->lastFocus = target;
}

// The id of the default button: the one set with DM_SETDEFID, else IDOK.
int DefaultId(HWND hDlg)
{
    LRESULT r = SendMessageW(hDlg, DM_GETDEFID, 0, 0);
    // The high word tells whether the low word holds an id. A reply of MAKELONG(5, DC_HASDEFID)
    // gives 5, a reply of 0 gives IDOK.
    return HIWORD(static_cast<DWORD_PTR>(r)) == DC_HASDEFID ? LOWORD(static_cast<DWORD_PTR>(r)) : IDOK;
}

void Command(HWND hDlg, int id)
{
    HWND control = GetDlgItem(hDlg, id);
    // A disabled control blocks its command, but a missing one does not: Escape still reports
    // IDCANCEL in a dialog without such a button, with a null control handle.
    if (control && !IsWindowEnabled(control))
        return;
    SendMessageW(hDlg, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(control));
}

LRESULT CALLBACK DialogClassProc(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam) { return DefDlgProcW(hDlg, msg, wParam, lParam); }

} // namespace

void RegisterDialogClass()
{
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.style = CS_GLOBALCLASS | CS_DBLCLKS;
    wc.lpfnWndProc = &DialogClassProc;
    // Reserves the window's extra bytes in which the DWLP_DLGPROC and DWLP_MSGRESULT slots are
    // kept.
    wc.cbWndExtra = DLGWINDOWEXTRA;
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<std::uintptr_t>(COLOR_3DFACE + 1));
    wc.lpszClassName = WC_DIALOG;
    RegisterClassExW(&wc);
}

} // namespace platform::ui

using namespace platform::ui;

LONG GetDialogBaseUnits() { return static_cast<LONG>(MAKELONG(kBaseX, kBaseY)); }

// A horizontal unit is a quarter of the base width, a vertical one an eighth of the base height. A
// 50 x 14 control becomes 50 * 6 / 4 = 75 by 14 * 13 / 8 = 22.75, rounded to 23 pixels. The window
// is ignored, so the units do not depend on its font.
BOOL MapDialogRect(HWND, LPRECT r)
{
    if (!r)
        return FALSE;
    r->left = MulDiv(r->left, kBaseX, 4);
    r->right = MulDiv(r->right, kBaseX, 4);
    r->top = MulDiv(r->top, kBaseY, 8);
    r->bottom = MulDiv(r->bottom, kBaseY, 8);
    return TRUE;
}

HWND CreateDialogIndirectParamW(HINSTANCE hInstance, LPCDLGTEMPLATEW t, HWND hWndParent, DLGPROC proc, LPARAM param)
{
    EnsureInstalled();
    if (!t) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    RECT r{t->x, t->y, t->x + t->cx, t->y + t->cy};
    MapDialogRect(nullptr, &r);
    // WS_VISIBLE is held back until the controls exist and WM_INITDIALOG has run; the template's
    // own style decides at the end.
    DWORD style = t->style & ~WS_VISIBLE;
    DWORD exStyle = t->exStyle | ((t->style & DS_CONTROL) ? WS_EX_CONTROLPARENT : 0);
    // The template gives the client size, so the rectangle grows by the frame and caption.
    AdjustWindowRectEx(&r, style, FALSE, exStyle);
    HWND hDlg = CreateWindowExW(exStyle, WC_DIALOG, t->title.c_str(), style, r.left, r.top, r.right - r.left, r.bottom - r.top, hWndParent,
                                nullptr, hInstance, nullptr);
    if (!hDlg)
        return nullptr;
    if (!(style & WS_CHILD)) {
        std::lock_guard<std::recursive_mutex> lock(UiMutex());
        if (auto* s = StateLocked(hDlg))
            s->owner = hWndParent;
    }
    // Set before the fonts and controls, so the procedure already sees the messages they cause.
    SetWindowLongPtrW(hDlg, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(proc));
    HFONT font;
    if (t->style & DS_SETFONT)
        font = CreateFontW(-MulDiv(t->pointSize, 96, 72), 0, 0, 0, t->weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET, 0, 0, 0, 0,
                           t->fontFace.c_str());
    else
        font = static_cast<HFONT>(GetStockObject(SYSTEM_FONT));
    SendMessageW(hDlg, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    for (const auto& item : t->items) {
        RECT ir{item.x, item.y, item.x + item.cx, item.y + item.cy};
        MapDialogRect(hDlg, &ir);
        HWND control = CreateWindowExW(item.exStyle | WS_EX_NOPARENTNOTIFY, item.className.c_str(), item.text.c_str(), item.style | WS_CHILD,
                                       ir.left, ir.top, ir.right - ir.left, ir.bottom - ir.top, hDlg,
                                       reinterpret_cast<HMENU>(static_cast<std::uintptr_t>(item.id)), hInstance, nullptr);
        if (!control)
            continue; // a control of an unknown class is left out
        SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        if (item.helpId)
            SetWindowContextHelpId(control, item.helpId);
    }
    // Has to follow the loop, as the search walks the controls just created.
    HWND first = GetNextDlgTabItem(hDlg, nullptr, FALSE);
    // Sending comes first in the condition because hidden dialogs need WM_INITDIALOG too. A zero
    // answer means the procedure chose the focus itself. IsWindow is asked afterwards, since the
    // procedure may have destroyed the dialog.
    if (SendMessageW(hDlg, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), param) && (t->style & WS_VISIBLE) && IsWindow(hDlg))
        FocusControl(hDlg, first);
    if (IsWindow(hDlg) && (t->style & WS_VISIBLE))
        ShowWindow(hDlg, SW_SHOWNORMAL);
    return IsWindow(hDlg) ? hDlg : nullptr;
}

HWND CreateDialogParamW(HINSTANCE hInstance, LPCWSTR name, HWND hWndParent, DLGPROC proc, LPARAM param)
{
    const DLGTEMPLATEW* t = platform::FindDialogTemplate(hInstance, name);
    if (!t) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    return CreateDialogIndirectParamW(hInstance, t, hWndParent, proc, param);
}

LRESULT DefDlgProcW(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam)
{
    auto proc = reinterpret_cast<DLGPROC>(GetWindowLongPtrW(hDlg, DWLP_DLGPROC));
    if (proc) {
        // Cleared before the call so that a result left by an earlier message is not returned for
        // this one.
        SetWindowLongPtrW(hDlg, DWLP_MSGRESULT, 0);
        INT_PTR handled = proc(hDlg, msg, wParam, lParam);
        if (handled) {
            // For these messages the procedure's return value is itself the answer, a focus flag
            // or a brush; others answer through DWLP_MSGRESULT.
            if (msg == WM_INITDIALOG || IsControlColorMessage(msg))
                return handled;
            return IsWindow(hDlg) ? GetWindowLongPtrW(hDlg, DWLP_MSGRESULT) : 0;
        }
        if (msg == WM_INITDIALOG)
            return FALSE;
    }
    switch (msg) {
    case WM_ERASEBKGND: {
        RECT client{};
        GetClientRect(hDlg, &client);
        HDC hdc = reinterpret_cast<HDC>(wParam);
        // Sent to the dialog itself, so its procedure can choose the background brush.
        auto brush = reinterpret_cast<HBRUSH>(SendMessageW(hDlg, WM_CTLCOLORDLG, wParam, reinterpret_cast<LPARAM>(hDlg)));
        FillRect(hdc, &client, brush ? brush : GetSysColorBrush(COLOR_3DFACE));
        return 1;
    }
    case WM_NEXTDLGCTL: {
        // Two forms: with a nonzero low word in lParam, wParam is the window to focus; otherwise
        // wParam is a direction, nonzero meaning backwards.
        HWND target = LOWORD(static_cast<DWORD_PTR>(lParam)) ? reinterpret_cast<HWND>(wParam)
                                                             : GetNextDlgTabItem(hDlg, GetFocus(), wParam != 0);
        FocusControl(hDlg, target);
        return 0;
    }
    case DM_SETDEFID: {
        std::lock_guard<std::recursive_mutex> lock(UiMutex());
        if (auto* s = StateLocked(hDlg))
            s->defaultId = static_cast<int>(wParam);
        return TRUE;
    }
    case DM_GETDEFID: {
        std::lock_guard<std::recursive_mutex> lock(UiMutex());
        auto* s = StateLocked(hDlg);
        return s && s->defaultId ? static_cast<LRESULT>(MAKELONG(static_cast<WORD>(s->defaultId), DC_HASDEFID)) : 0;
    }
    case WM_SETFOCUS: {
        HWND last;
        {
            // The inner block releases the lock before FocusControl sends its messages.
            std::lock_guard<std::recursive_mutex> lock(UiMutex());
            auto* s = StateLocked(hDlg);
            last = s && IsWindow(s->lastFocus) && IsChild(hDlg, s->lastFocus) ? s->lastFocus : nullptr;
        }
        FocusControl(hDlg, last && Usable(last) ? last : GetNextDlgTabItem(hDlg, nullptr, FALSE));
        return 0;
    }
    case WM_CLOSE:
        // Closing becomes a posted Cancel command, so the dialog's own handler decides what
        // happens, after the current message is done.
        PostMessageW(hDlg, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(hDlg, IDCANCEL)));
        return 0;
    case WM_GETDLGCODE:
        return 0;
    default:
        return DefWindowProcW(hDlg, msg, wParam, lParam);
    }
}

// Records the result and the ended flag, then hides the window; it is not destroyed here.
BOOL EndDialog(HWND hDlg, INT_PTR result)
{
    {
        std::lock_guard<std::recursive_mutex> lock(UiMutex());
        auto* s = StateLocked(hDlg);
        if (!s)
            return FALSE;
        s->dialogResult = result;
        s->dialogEnded = true;
    }
    ShowWindow(hDlg, SW_HIDE);
    return TRUE;
}

HWND GetNextDlgTabItem(HWND hDlg, HWND hCtl, BOOL previous)
{
    std::vector<HWND> walk;
    Walk(hDlg, walk);
    auto n = static_cast<std::ptrdiff_t>(walk.size());
    if (n == 0)
        return nullptr;
    std::ptrdiff_t start = hCtl ? IndexOf(walk, hDlg, hCtl) : -1;
    if (start < 0)
        start = previous ? 0 : n - 1; // from the start: the first (or the last) tab stop
    // Running up to n steps makes hCtl itself the last candidate, so a sole tab stop finds itself
    // again.
    for (std::ptrdiff_t step = 1; step <= n; ++step) {
        // The second modulo repairs negative remainders: with n = 3, going back from 0 gives -1 %
        // 3 = -1, then (-1 + 3) % 3 = 2.
        std::ptrdiff_t i = ((start + (previous ? -step : step)) % n + n) % n;
        if (StyleOf(walk[static_cast<std::size_t>(i)]) & WS_TABSTOP)
            return walk[static_cast<std::size_t>(i)];
    }
    return nullptr;
}

HWND GetNextDlgGroupItem(HWND hDlg, HWND hCtl, BOOL previous)
{
    HWND parent = hCtl ? GetParent(hCtl) : hDlg;
    auto siblings = ChildrenOf(parent);
    if (!hCtl || siblings.empty())
        return nullptr;
    auto at = std::find(siblings.begin(), siblings.end(), hCtl);
    if (at == siblings.end())
        return nullptr;
    // The group: from its WS_GROUP window to the window before the next.
    std::size_t index = static_cast<std::size_t>(at - siblings.begin());
    std::size_t first = index;
    while (first > 0 && !(StyleOf(siblings[first]) & WS_GROUP))
        --first;
    std::size_t last = index;
    while (last + 1 < siblings.size() && !(StyleOf(siblings[last + 1]) & WS_GROUP))
        ++last;
    std::size_t size = last - first + 1;
    for (std::size_t step = 1; step <= size; ++step) {
        // Wraps inside the group without going below zero in unsigned arithmetic. In a group of 3,
        // forward from offset 2 gives 3 % 3 = 0, and backward from offset 0 gives (0 + 3 - 1) % 3
        // = 2.
        std::size_t offset = (index - first + (previous ? size - step % size : step)) % size;
        HWND candidate = siblings[first + offset];
        if (Usable(candidate))
            return candidate;
    }
    return hCtl;
}

BOOL IsDialogMessageW(HWND hDlg, LPMSG msg)
{
    // FALSE leaves the message to the caller's own dispatch; TRUE means it was consumed or
    // dispatched here and must not be dispatched again.
    if (!msg || !hDlg || !IsWindow(hDlg) || (msg->hwnd != hDlg && !IsChild(hDlg, msg->hwnd)))
        return FALSE;
    HWND focus = GetFocus();
    HWND from = focus && (focus == hDlg || IsChild(hDlg, focus)) ? focus : msg->hwnd;
    switch (msg->message) {
    case WM_KEYDOWN: {
        UINT code = DialogCode(msg->hwnd, msg);
        // Leaving the switch leads to the normal translate and dispatch below, so the control
        // receives the key itself.
        if (code & DLGC_WANTMESSAGE)
            break;
        switch (msg->wParam) {
        case VK_TAB:
            if (code & DLGC_WANTTAB)
                break;
            SendMessageW(hDlg, WM_NEXTDLGCTL, (GetKeyState(VK_SHIFT) & 0x8000) ? 1 : 0, 0);
            return TRUE;
        case VK_LEFT:
        case VK_UP:
        case VK_RIGHT:
        case VK_DOWN: {
            if (code & DLGC_WANTARROWS)
                break;
            HWND next = GetNextDlgGroupItem(hDlg, from, msg->wParam == VK_LEFT || msg->wParam == VK_UP);
            if (next && next != from) {
                FocusControl(hDlg, next);
                // Arrow keys also select among radio buttons, so the newly focused one is clicked.
                if ((DialogCode(next) & DLGC_RADIOBUTTON))
                    SendMessageW(next, BM_CLICK, 0, 0);
            }
            return TRUE;
        }
        case VK_RETURN: {
            UINT focusCode = DialogCode(from);
            // Enter presses the focused push button, whether default or not; from any other
            // control it presses the dialog's default.
            int id = (focusCode & DLGC_DEFPUSHBUTTON) || (focusCode & DLGC_UNDEFPUSHBUTTON) ? GetDlgCtrlID(from) : DefaultId(hDlg);
            Command(hDlg, id);
            return TRUE;
        }
        case VK_ESCAPE:
            Command(hDlg, IDCANCEL);
            return TRUE;
        default:
            break;
        }
        break;
    }
    case WM_CHAR: {
        // The characters of the keys handled above go nowhere.
        UINT code = DialogCode(msg->hwnd, msg);
        // Mirrors the WM_KEYDOWN tests, so a control that asked for the key also gets its
        // character.
        if ((msg->wParam == L'\t' && !(code & (DLGC_WANTTAB | DLGC_WANTMESSAGE))) ||
            ((msg->wParam == L'\r' || msg->wParam == 0x1B) && !(code & DLGC_WANTMESSAGE)))
            return TRUE;
        break;
    }
    default:
        break;
    }
    TranslateMessage(msg);
    DispatchMessageW(msg);
    return TRUE;
}
