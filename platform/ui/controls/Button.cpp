// "Button": push buttons (the default one framed), check boxes, three-state
// boxes, radio buttons whose automatic kind unchecks the rest of its group,
// group boxes. A click is the left button released over the button, Space
// released while it has the focus, or BM_CLICK; each sends BN_CLICKED.
#include "platform/ui/controls/ControlKit.h"

namespace platform::ui::controls {

namespace {

struct ButtonState : WindowExtension {
    UINT check = BST_UNCHECKED;
    bool pushed = false;    // drawn pressed
    bool tracking = false;  // mouse pressed on it
    // Set when Space goes down here and checked on its release, so a Space pressed in another
    // window and released over this one clicks nothing.
    bool spaceDown = false;
    HANDLE image = nullptr;
};

DWORD TypeOf(HWND hwnd) { return StyleOf(hwnd) & BS_TYPEMASK; }
// Paint draws these types as push buttons in any case; the others get that look through
// BS_PUSHLIKE.
bool IsPush(DWORD type) { return type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON || type == BS_OWNERDRAW; }

// Every automatic radio button of the group, disabled and hidden ones too.
void UncheckGroup(HWND hwnd)
{
    HWND parent = GetParent(hwnd);
    if (!parent)
        return;
    auto siblings = ChildrenOf(parent);
    auto at = std::find(siblings.begin(), siblings.end(), hwnd);
    if (at == siblings.end())
        return;
    // WS_GROUP marks the first control of a group, so the walk back stops there or at the parent's
    // first child, and the loop below ends before the next marked one. With children A (WS_GROUP),
    // B, C, D (WS_GROUP) and hwnd = C, first is A and the loop visits A, B and C.
    auto first = at;
    while (first != siblings.begin() && !(StyleOf(*first) & WS_GROUP))
        --first;
    for (auto it = first; it != siblings.end(); ++it) {
        if (it != first && (StyleOf(*it) & WS_GROUP))
            break;
        // Asking for the check first spares buttons that are already clear a needless repaint.
        // BM_SETCHECK changes the state without going through Click, so the siblings send no
        // BN_CLICKED.
        if (*it != hwnd && TypeOf(*it) == BS_AUTORADIOBUTTON && SendMessageW(*it, BM_GETCHECK, 0, 0) != BST_UNCHECKED)
            SendMessageW(*it, BM_SETCHECK, BST_UNCHECKED, 0);
    }
}

// Mouse, Space and BM_CLICK all end here. Only the automatic types change their own check; for the
// rest the parent gets the notification and decides.
void Click(HWND hwnd)
{
    auto& c = StateOf<ButtonState>(hwnd);
    switch (TypeOf(hwnd)) {
    case BS_AUTOCHECKBOX:
        // An indeterminate box becomes checked too, as anything other than BST_CHECKED turns into
        // BST_CHECKED.
        c.check = c.check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED;
        break;
    case BS_AUTO3STATE:
        // Cycles unchecked (0), checked (1), indeterminate (2) and back: (2 + 1) % 3 is 0.
        c.check = (c.check + 1) % 3;
        break;
    case BS_AUTORADIOBUTTON:
        c.check = BST_CHECKED;
        UncheckGroup(hwnd);
        break;
    default:
        break;
    }
    InvalidateRect(hwnd, nullptr, TRUE);
    // Sent last, once the check and the group are settled: the parent's handler can read the new
    // state with BM_GETCHECK, and this function touches no state after the handler has run.
    Command(hwnd, BN_CLICKED);
}

// Repaints on a real change alone, so the stream of mouse moves during a press costs nothing while
// the pointer stays on one side of the edge.
void SetPushed(HWND hwnd, bool pushed)
{
    auto& c = StateOf<ButtonState>(hwnd);
    if (c.pushed != pushed) {
        c.pushed = pushed;
        InvalidateRect(hwnd, nullptr, TRUE);
    }
}

void Paint(HWND hwnd)
{
    DWORD type = TypeOf(hwnd);
    // A copy, so the whole picture is drawn from one snapshot of the state.
    auto c = StateOf<ButtonState>(hwnd);
    bool push = IsPush(type) || (StyleOf(hwnd) & BS_PUSHLIKE);
    ControlPaint p(hwnd, push ? WM_CTLCOLORBTN : WM_CTLCOLORSTATIC);
    RECT r = p.client;
    std::wstring text = TextOf(hwnd);
    if (push) {
        // A check box or radio button with BS_PUSHLIKE shows its check by staying down; the two
        // plain push types follow the press alone.
        bool down = c.pushed || (type != BS_PUSHBUTTON && type != BS_DEFPUSHBUTTON && c.check == BST_CHECKED);
        FillRect(p.hdc, &r, GetSysColorBrush(COLOR_BTNFACE));
        if (type == BS_DEFPUSHBUTTON) {
            FrameRect(p.hdc, &r, GetSysColorBrush(COLOR_WINDOWFRAME));
            // Makes room for the one-pixel default frame, so the edge is drawn inside it.
            InflateRect(&r, -1, -1);
        }
        DrawEdge(p.hdc, &r, down ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
        if (down)
            OffsetRect(&r, 1, 1);
        if (c.image) {
            int x = (r.left + r.right - 16) / 2, y = (r.top + r.bottom - 16) / 2;
            DrawIconEx(p.hdc, x, y, static_cast<HICON>(c.image), 16, 16, 0, nullptr, DI_NORMAL);
        }
        DrawTextW(p.hdc, text.c_str(), -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        if (GetFocus() == hwnd) {
            InflateRect(&r, -3, -3);
            DrawFocusRect(p.hdc, &r);
        }
        return;
    }
    if (type == BS_GROUPBOX) {
        // The frame and its label only: what is inside stays as it was.
        RECT frame{r.left, r.top + 6, r.right, r.bottom};
        DrawEdge(p.hdc, &frame, EDGE_ETCHED, BF_RECT);
        SIZE extent{};
        GetTextExtentPoint32W(p.hdc, text.c_str(), static_cast<int>(text.size()), &extent);
        // The label's background interrupts the etched line: it is 4 pixels wider than the text,
        // which starts 2 pixels in and so has a margin of 2 on both sides.
        RECT label{r.left + 8, r.top, r.left + 12 + extent.cx, r.top + extent.cy};
        FillRect(p.hdc, &label, p.brush);
        label.left += 2;
        DrawTextW(p.hdc, text.c_str(), -1, &label, DT_LEFT | DT_SINGLELINE);
        return;
    }
    // Check boxes and radio buttons: a 13 x 13 box, then the text.
    FillRect(p.hdc, &r, p.brush);
    // Centres the box vertically: a client height of 21 gives top = 4 and a box from 4 to 17.
    int top = (r.bottom - 13) / 2;
    RECT box{r.left, top, r.left + 13, top + 13};
    FillRect(p.hdc, &box, GetSysColorBrush(c.pushed || !IsWindowEnabled(hwnd) ? COLOR_BTNFACE : COLOR_WINDOW));
    FrameRect(p.hdc, &box, GetSysColorBrush(COLOR_BTNSHADOW));
    if (c.check) {
        bool radio = type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON;
        // Inset by 3 on each side, the mark is 7 x 7 in the 13 x 13 box; a radio button's shrinks
        // to 5 x 5.
        RECT mark{box.left + 3, box.top + 3, box.right - 3, box.bottom - 3};
        if (radio)
            InflateRect(&mark, -1, -1);
        FillRect(p.hdc, &mark, GetSysColorBrush(c.check == BST_INDETERMINATE || !IsWindowEnabled(hwnd) ? COLOR_GRAYTEXT : COLOR_WINDOWTEXT));
    }
    // 17 is the box's 13 pixels plus a gap of 4.
    RECT label{r.left + 17, r.top, r.right, r.bottom};
    DrawTextW(p.hdc, text.c_str(), -1, &label, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
    if (GetFocus() == hwnd && !text.empty()) {
        SIZE extent{};
        GetTextExtentPoint32W(p.hdc, text.c_str(), static_cast<int>(text.size()), &extent);
        RECT focus{label.left - 1, (r.bottom - extent.cy) / 2 - 1, label.left + extent.cx + 1, (r.bottom + extent.cy) / 2 + 1};
        DrawFocusRect(p.hdc, &focus);
    }
}

LRESULT CALLBACK ButtonProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    DWORD type = TypeOf(hwnd);
    switch (msg) {
    case WM_GETDLGCODE:
        // The dialog manager reads these codes to move the default frame between push buttons and
        // to treat radio buttons as a group.
        switch (type) {
        case BS_DEFPUSHBUTTON:
            return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
        case BS_PUSHBUTTON:
        case BS_OWNERDRAW:
            return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
        case BS_RADIOBUTTON:
        case BS_AUTORADIOBUTTON:
            return DLGC_BUTTON | DLGC_RADIOBUTTON;
        case BS_GROUPBOX:
            return DLGC_STATIC;
        default:
            return DLGC_BUTTON;
        }
    case WM_NCHITTEST:
        // A group box lets the mouse through, so the controls lying within its frame receive their
        // clicks.
        return type == BS_GROUPBOX ? HTTRANSPARENT : HTCLIENT;
    case WM_ERASEBKGND:
        return 1;
    case WM_LBUTTONDOWN:
    // The second press of a quick pair arrives as a double click; handling it as a press keeps
    // fast clicking from losing every other click.
    case WM_LBUTTONDBLCLK:
        SetFocus(hwnd);
        // Capture keeps moves and the release coming here even outside the button, which the
        // handlers below rely on to end the press.
        SetCapture(hwnd);
        StateOf<ButtonState>(hwnd).tracking = true;
        SetPushed(hwnd, true);
        return 0;
    case WM_MOUSEMOVE:
        if (StateOf<ButtonState>(hwnd).tracking) {
            RECT client{};
            GetClientRect(hwnd, &client);
            SetPushed(hwnd, PtInRect(&client, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}) != FALSE);
        }
        return 0;
    case WM_LBUTTONUP: {
        auto& c = StateOf<ButtonState>(hwnd);
        // Saved before anything is reset: ReleaseCapture sends WM_CAPTURECHANGED, whose handler
        // clears tracking as well. The press is over before Click runs the parent's handler.
        bool was = c.tracking;
        c.tracking = false;
        SetPushed(hwnd, false);
        if (GetCapture() == hwnd)
            ReleaseCapture();
        RECT client{};
        GetClientRect(hwnd, &client);
        if (was && PtInRect(&client, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}))
            Click(hwnd);
        return 0;
    }
    case WM_CAPTURECHANGED:
        // Another window took the mouse, so the press ends without a click. A change that names
        // this window as the new owner leaves the press alone.
        if (reinterpret_cast<HWND>(lParam) != hwnd) {
            StateOf<ButtonState>(hwnd).tracking = false;
            SetPushed(hwnd, false);
        }
        return 0;
    case WM_KEYDOWN:
        if (wParam == VK_SPACE) {
            StateOf<ButtonState>(hwnd).spaceDown = true;
            SetPushed(hwnd, true);
        }
        return 0;
    case WM_KEYUP:
        if (wParam == VK_SPACE && StateOf<ButtonState>(hwnd).spaceDown) {
            StateOf<ButtonState>(hwnd).spaceDown = false;
            SetPushed(hwnd, false);
            Click(hwnd);
        }
        return 0;
    case BM_CLICK:
        Click(hwnd);
        return 0;
    case BM_GETCHECK:
        return StateOf<ButtonState>(hwnd).check;
    case BM_SETCHECK:
        StateOf<ButtonState>(hwnd).check = static_cast<UINT>(wParam) & 3;
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case BM_GETSTATE: {
        auto& c = StateOf<ButtonState>(hwnd);
        // The check fills the low two bits, the flags lie above it: a checked button with the
        // focus answers 1 | 8 = 9.
        return c.check | (c.pushed ? BST_PUSHED : 0) | (GetFocus() == hwnd ? BST_FOCUS : 0);
    }
    case BM_SETSTATE:
        SetPushed(hwnd, wParam != 0);
        return 0;
    case BM_SETSTYLE:
        // The button's own styles are the low 16 bits; the high half, with WS_VISIBLE, WS_CHILD
        // and the like, must survive the change.
        SetWindowLongPtrW(hwnd, GWL_STYLE, static_cast<LONG_PTR>((StyleOf(hwnd) & ~0xFFFFu) | (wParam & 0xFFFF)));
        if (LOWORD(static_cast<DWORD_PTR>(lParam)))
            InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case BM_SETIMAGE: {
        auto& c = StateOf<ButtonState>(hwnd);
        HANDLE old = c.image;
        c.image = reinterpret_cast<HANDLE>(lParam);
        InvalidateRect(hwnd, nullptr, TRUE);
        // The previous image goes back to the caller; nothing here destroys either one.
        return reinterpret_cast<LRESULT>(old);
    }
    case BM_GETIMAGE:
        return reinterpret_cast<LRESULT>(StateOf<ButtonState>(hwnd).image);
    case WM_SETFOCUS:
        if (StyleOf(hwnd) & BS_NOTIFY)
            Command(hwnd, BN_SETFOCUS);
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case WM_KILLFOCUS: {
        auto& c = StateOf<ButtonState>(hwnd);
        // Losing the focus abandons a Space press, as its release will go elsewhere. A mouse press
        // goes on, because the capture still brings its release here.
        c.spaceDown = false;
        if (!c.tracking)
            SetPushed(hwnd, false);
        if (StyleOf(hwnd) & BS_NOTIFY)
            Command(hwnd, BN_KILLFOCUS);
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    }
    case WM_PAINT:
        Paint(hwnd);
        return 0;
    default:
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
}

} // namespace

void RegisterButton() { RegisterControlClass(L"Button", &ButtonProc); }

} // namespace platform::ui::controls
