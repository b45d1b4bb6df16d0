// The dialog manager's own controls: "Static", "Button" and "Edit", as
// state and behaviour with simple painters.
#include "platform/ui/clipboard.h"
#include "platform/ui/uistate.h"
#include "platform/ui/wingdi.h"

#include <algorithm>
#include <cwctype>

namespace platform::ui {

// Declared outside the unnamed namespace on purpose: inside it, this would name a different
// function, local to this file.
void RegisterDialogClass();

namespace {

// One record serves all three classes. Static uses just the image, Button the check, pushed and
// image fields, and Edit the remaining ones.
struct ControlState : WindowExtension {
    UINT check = BST_UNCHECKED;
    bool pushed = false;
    HANDLE image = nullptr;
    // selStart is the fixed end and selEnd the caret, so either may be the larger. With the caret
    // at 5, Shift+Left twice gives 5 and 3. Code that needs the range takes the minimum and
    // maximum.
    int selStart = 0, selEnd = 0;
    // Counted in characters. It restricts what ReplaceSelection may insert, not text set through
    // WM_SETTEXT.
    UINT limit = 30000;
    bool modified = false;
    wchar_t passwordChar = L'*';
};

// The control's own state, made on first use; only its thread touches it.
ControlState& Control(HWND hwnd)
{
    // Stands in when the handle has no window object, so callers need no null check. It is shared,
    // so values written to it remain for the next such caller.
    static ControlState none;
    auto w = FindWindowObject(hwnd);
    std::lock_guard<std::recursive_mutex> lock(UiMutex());
    return w ? w->Extension<ControlState>() : none;
}

// Sends WM_COMMAND with the control's id in the low word and the code in the high word; without a
// parent nothing is sent. The parent's handler runs before this returns and may query the control,
// so callers store their new state first.
void Notify(HWND hwnd, WORD code)
{
    HWND parent = GetParent(hwnd);
    if (parent)
        SendMessageW(parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(hwnd), code), reinterpret_cast<LPARAM>(hwnd));
}

std::wstring TextOf(HWND hwnd)
{
    // One character more than the length, for the terminator that GetWindowTextW writes. The
    // returned count then trims the string: "abc" gets a buffer of 4 and ends with size 3.
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(hwnd)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(hwnd, text.data(), static_cast<int>(text.size()))));
    return text;
}

// A paint context with the control's colours from its parent.
struct ControlPaint {
    HWND hwnd;
    PAINTSTRUCT ps{};
    HDC hdc;
    RECT client{};
    // Borrowed from whoever answered the colour message, so it is not deleted here.
    HBRUSH brush;
    // Opens the paint and then settles the colours in a fixed order: the parent's first, then the
    // overrides for a disabled control and for the background mode.
    ControlPaint(HWND h, UINT colorMessage) : hwnd(h)
    {
        hdc = BeginPaint(hwnd, &ps);
        GetClientRect(hwnd, &client);
        HWND parent = GetParent(hwnd);
        brush = parent ? reinterpret_cast<HBRUSH>(SendMessageW(parent, colorMessage, reinterpret_cast<WPARAM>(hdc), reinterpret_cast<LPARAM>(hwnd)))
                       : nullptr;
        // No parent, or a parent that gave no brush: the default procedure supplies one.
        if (!brush)
            brush = reinterpret_cast<HBRUSH>(DefWindowProcW(hwnd, colorMessage, reinterpret_cast<WPARAM>(hdc), reinterpret_cast<LPARAM>(hwnd)));
        // Comes after the parent's answer so that grey wins over a text colour the parent has set.
        if (!IsWindowEnabled(hwnd))
            SetTextColor(hdc, GetSysColor(COLOR_GRAYTEXT));
        SetBkMode(hdc, TRANSPARENT);
    }
    // Ends the paint on each way out of a painter, including the early returns in PaintButton.
    ~ControlPaint() { EndPaint(hwnd, &ps); }
};

// Handles pictures, lines, frames and text in one class; the type bits of the style choose what
// WM_PAINT draws.
LRESULT CALLBACK StaticProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    DWORD style = StyleOf(hwnd);
    DWORD type = style & SS_TYPEMASK;
    switch (msg) {
    case WM_GETDLGCODE:
        return DLGC_STATIC;
    // Claims the erase as done, since WM_PAINT fills the background itself; erasing here as well
    // would cause flicker.
    case WM_ERASEBKGND:
        return 1;
    case STM_SETICON:
    case STM_SETIMAGE: {
        auto& c = Control(hwnd);
        HANDLE old = c.image;
        // The icon message carries its handle in wParam, the image message in lParam. The previous
        // handle is returned and not destroyed, so its owner can still release it.
        c.image = reinterpret_cast<HANDLE>(msg == STM_SETICON ? wParam : static_cast<WPARAM>(lParam));
        InvalidateRect(hwnd, nullptr, TRUE);
        return reinterpret_cast<LRESULT>(old);
    }
    case STM_GETICON:
    case STM_GETIMAGE:
        return reinterpret_cast<LRESULT>(Control(hwnd).image);
    case WM_LBUTTONUP:
        if (style & SS_NOTIFY)
            Notify(hwnd, STN_CLICKED);
        return 0;
    case WM_PAINT: {
        ControlPaint p(hwnd, WM_CTLCOLORSTATIC);
        // An etched line draws just its own two pixels and leaves the rest of its area as it was.
        if (type != SS_ETCHEDHORZ && type != SS_ETCHEDVERT)
            FillRect(p.hdc, &p.client, p.brush);
        RECT r = p.client;
        switch (type) {
        case SS_ICON:
            if (auto icon = static_cast<HICON>(Control(hwnd).image))
                DrawIconEx(p.hdc, 0, 0, icon, 0, 0, 0, nullptr, DI_NORMAL);
            break;
        case SS_ETCHEDHORZ:
            r.bottom = r.top + 2;
            DrawEdge(p.hdc, &r, EDGE_ETCHED, BF_TOP | BF_BOTTOM);
            break;
        case SS_ETCHEDVERT:
            r.right = r.left + 2;
            DrawEdge(p.hdc, &r, EDGE_ETCHED, BF_LEFT | BF_RIGHT);
            break;
        case SS_ETCHEDFRAME:
            DrawEdge(p.hdc, &r, EDGE_ETCHED, BF_RECT);
            break;
        case SS_BLACKRECT:
        case SS_GRAYRECT:
        case SS_WHITERECT:
            FillRect(p.hdc, &r, GetSysColorBrush(type == SS_BLACKRECT ? COLOR_WINDOWFRAME : type == SS_GRAYRECT ? COLOR_BTNSHADOW : COLOR_WINDOW));
            break;
        case SS_BLACKFRAME:
            FrameRect(p.hdc, &r, GetSysColorBrush(COLOR_WINDOWFRAME));
            break;
        default: {
            UINT format = type == SS_CENTER ? DT_CENTER : type == SS_RIGHT ? DT_RIGHT : DT_LEFT;
            format |= type == SS_LEFTNOWORDWRAP ? DT_SINGLELINE : DT_WORDBREAK;
            if (style & SS_NOPREFIX)
                format |= DT_NOPREFIX;
            // Vertical centring works on a single line only, so word breaking has to be taken out
            // again.
            if (style & SS_CENTERIMAGE)
                format = (format & ~DT_WORDBREAK) | DT_SINGLELINE | DT_VCENTER;
            if (style & SS_ENDELLIPSIS)
                format |= DT_END_ELLIPSIS | DT_SINGLELINE;
            std::wstring text = TextOf(hwnd);
            DrawTextW(p.hdc, text.c_str(), -1, &r, format);
        }
        }
        return 0;
    }
    default:
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
}

DWORD ButtonType(HWND hwnd) { return StyleOf(hwnd) & BS_TYPEMASK; }

// The buttons of an automatic radio button's group.
void UncheckGroup(HWND hwnd)
{
    HWND parent = GetParent(hwnd);
    if (!parent)
        return;
    HWND h = hwnd;
    do {
        // Other kinds of control in the group are passed over. BM_SETCHECK repaints the button but
        // sends no BN_CLICKED, so the parent hears of the clicked one alone.
        if (h != hwnd && ButtonType(h) == BS_AUTORADIOBUTTON)
            SendMessageW(h, BM_SETCHECK, BST_UNCHECKED, 0);
        h = GetNextDlgGroupItem(parent, h, FALSE);
    } while (h && h != hwnd);
}

// The common end of a mouse click, a press of the space bar and BM_CLICK. Automatic types change
// their own check mark; for the others the parent decides what a click does.
void Click(HWND hwnd)
{
    auto& c = Control(hwnd);
    switch (ButtonType(hwnd)) {
    case BS_AUTOCHECKBOX:
        // An indeterminate box also becomes checked here, since anything but checked counts as
        // off.
        c.check = c.check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED;
        break;
    case BS_AUTO3STATE:
        // Steps from unchecked to checked to indeterminate and back, relying on those states being
        // 0, 1 and 2.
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
    // Last, so that a parent asking for BM_GETCHECK in its handler gets the new state.
    Notify(hwnd, BN_CLICKED);
}

// Draws one of three shapes: a push button, a group box, or a small box with text beside it. The
// shape also decides which colour message the parent receives.
void PaintButton(HWND hwnd)
{
    DWORD type = ButtonType(hwnd);
    auto& c = Control(hwnd);
    bool push = type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON;
    ControlPaint p(hwnd, push ? WM_CTLCOLORBTN : WM_CTLCOLORSTATIC);
    RECT r = p.client;
    std::wstring text = TextOf(hwnd);
    if (push) {
        FillRect(p.hdc, &r, GetSysColorBrush(COLOR_BTNFACE));
        // The default button gets a dark frame, and the rectangle shrinks by one pixel so that the
        // raised edge fits inside it.
        if (type == BS_DEFPUSHBUTTON) {
            FrameRect(p.hdc, &r, GetSysColorBrush(COLOR_WINDOWFRAME));
            InflateRect(&r, -1, -1);
        }
        DrawEdge(p.hdc, &r, c.pushed ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
        if (c.image) {
            // Centres a 16 x 16 icon: on an 80 x 24 button it starts at 32, 4.
            int x = (p.client.right - 16) / 2, y = (p.client.bottom - 16) / 2;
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
        // The frame starts six pixels down so that its top line runs through the label, not above
        // it. It has to be drawn before the label, which then covers part of it.
        DrawEdge(p.hdc, &frame, EDGE_ETCHED, BF_RECT);
        SIZE extent{};
        GetTextExtentPoint32W(p.hdc, text.c_str(), static_cast<int>(text.size()), &extent);
        // Two pixels wider than the text on either side. Text 40 wide gives a gap from 8 to 52 and
        // is drawn from 10. Filling it first breaks the frame's line behind the words.
        RECT label{r.left + 8, r.top, r.left + 12 + extent.cx, r.top + extent.cy};
        FillRect(p.hdc, &label, p.brush);
        label.left += 2;
        DrawTextW(p.hdc, text.c_str(), -1, &label, DT_LEFT | DT_SINGLELINE);
        return;
    }
    // Check boxes and radio buttons: a 13 x 13 box, then the text.
    FillRect(p.hdc, &r, p.brush);
    // Centres the box in height: in a client area 20 high it runs from 3 to 16.
    int top = (r.bottom - 13) / 2;
    RECT box{r.left, top, r.left + 13, top + 13};
    FillRect(p.hdc, &box, GetSysColorBrush(COLOR_WINDOW));
    FrameRect(p.hdc, &box, GetSysColorBrush(COLOR_BTNSHADOW));
    if (c.check) {
        // Three pixels in on each side leaves a 7 x 7 mark; grey tells indeterminate from checked.
        RECT mark{box.left + 3, box.top + 3, box.right - 3, box.bottom - 3};
        FillRect(p.hdc, &mark, GetSysColorBrush(c.check == BST_INDETERMINATE ? COLOR_GRAYTEXT : COLOR_WINDOWTEXT));
    }
    // Thirteen pixels for the box and four of space.
    RECT label{r.left + 17, r.top, r.right, r.bottom};
    DrawTextW(p.hdc, text.c_str(), -1, &label, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
}

LRESULT CALLBACK ButtonProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    DWORD type = ButtonType(hwnd);
    switch (msg) {
    case WM_GETDLGCODE:
        // Tells the dialog manager how to treat the button: which can be the default one, which
        // belong to a radio group, and that a group box takes no input.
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
    case WM_ERASEBKGND:
        return 1;
    case WM_LBUTTONDOWN:
        SetFocus(hwnd);
        // With the mouse captured, the release arrives here even if it happens outside the button.
        SetCapture(hwnd);
        Control(hwnd).pushed = true;
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case WM_LBUTTONUP: {
        // Remembered and cleared before Click, so that the parent's handler already finds the
        // button released.
        bool was = Control(hwnd).pushed;
        Control(hwnd).pushed = false;
        if (GetCapture() == hwnd)
            ReleaseCapture();
        RECT client{};
        GetClientRect(hwnd, &client);
        // A release outside the button cancels the click. The coordinates are read as signed,
        // because under capture they can be negative.
        if (was && PtInRect(&client, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}))
            Click(hwnd);
        return 0;
    }
    case WM_KEYDOWN:
        if (wParam == VK_SPACE)
            Control(hwnd).pushed = true;
        return 0;
    case WM_KEYUP:
        // Space arms the button when pressed and clicks when released, provided that the focus was
        // not lost in between.
        if (wParam == VK_SPACE && Control(hwnd).pushed) {
            Control(hwnd).pushed = false;
            Click(hwnd);
        }
        return 0;
    case BM_CLICK:
        Click(hwnd);
        return 0;
    case BM_GETCHECK:
        return Control(hwnd).check;
    case BM_SETCHECK:
        Control(hwnd).check = static_cast<UINT>(wParam);
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case BM_GETSTATE:
        // The parts use separate bits: checked (1) with the focus (8) gives 9.
        return Control(hwnd).check | (Control(hwnd).pushed ? BST_PUSHED : 0) | (GetFocus() == hwnd ? BST_FOCUS : 0);
    case BM_SETSTATE:
        Control(hwnd).pushed = wParam != 0;
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case BM_SETSTYLE:
        // Just the low 16 bits, which hold the button styles, are replaced; the window styles
        // above them stay.
        SetWindowLongPtrW(hwnd, GWL_STYLE, static_cast<LONG_PTR>((StyleOf(hwnd) & ~0xFFFFu) | (wParam & 0xFFFF)));
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case BM_SETIMAGE: {
        auto& c = Control(hwnd);
        HANDLE old = c.image;
        c.image = reinterpret_cast<HANDLE>(lParam);
        InvalidateRect(hwnd, nullptr, TRUE);
        return reinterpret_cast<LRESULT>(old);
    }
    case BM_GETIMAGE:
        return reinterpret_cast<LRESULT>(Control(hwnd).image);
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        // Disarms a press of the space bar that is still waiting for its release.
        if (msg == WM_KILLFOCUS)
            Control(hwnd).pushed = false;
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case WM_PAINT:
        PaintButton(hwnd);
        return 0;
    default:
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
}

// Edit: the text is the window text; the selection and caret are kept here.
void ReplaceSelection(HWND hwnd, const std::wstring& insert, bool notify)
{
    // All editing passes through here: typing, deleting, cutting and pasting differ just in the
    // selection they prepare and the text they give. An empty insert deletes the selection.
    auto& c = Control(hwnd);
    std::wstring text = TextOf(hwnd);
    // Orders the two ends and keeps them within the text, which makes them valid positions for the
    // replace below.
    int lo = std::clamp(std::min(c.selStart, c.selEnd), 0, static_cast<int>(text.size()));
    int hi = std::clamp(std::max(c.selStart, c.selEnd), 0, static_cast<int>(text.size()));
    std::wstring add = insert;
    DWORD style = StyleOf(hwnd);
    for (auto& ch : add) {
        if (style & ES_UPPERCASE)
            ch = static_cast<wchar_t>(std::towupper(ch));
        else if (style & ES_LOWERCASE)
            ch = static_cast<wchar_t>(std::towlower(ch));
    }
    // Room is the limit less the text that stays. With limit 10, 8 characters and 3 selected, 5
    // stay and 5 fit. The comparison comes first because the subtraction is unsigned and would
    // wrap if the text were already over the limit.
    std::size_t room = c.limit > text.size() - static_cast<std::size_t>(hi - lo) ? c.limit - (text.size() - static_cast<std::size_t>(hi - lo)) : 0;
    if (add.size() > room) {
        // Text that is too long is cut to what fits, not refused.
        add.resize(room);
        if (notify)
            Notify(hwnd, EN_MAXTEXT);
    }
    text.replace(static_cast<std::size_t>(lo), static_cast<std::size_t>(hi - lo), add);
    // Goes straight to the default procedure. Sent to the control itself, WM_SETTEXT would put the
    // caret at 0, clear the modified flag and send notifications of its own.
    DefWindowProcW(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
    // The caret ends up behind the new text: replacing 1 to 3 of "abcdef" with "XY" gives "aXYdef"
    // and caret 3.
    c.selStart = c.selEnd = lo + static_cast<int>(add.size());
    c.modified = true;
    InvalidateRect(hwnd, nullptr, TRUE);
    if (notify) {
        Notify(hwnd, EN_UPDATE);
        Notify(hwnd, EN_CHANGE);
    }
}

void PaintEdit(HWND hwnd)
{
    DWORD style = StyleOf(hwnd);
    // A read-only or disabled field asks its parent for the colours of a static control.
    bool readOnly = (style & ES_READONLY) || !IsWindowEnabled(hwnd);
    ControlPaint p(hwnd, readOnly ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT);
    FillRect(p.hdc, &p.client, p.brush);
    auto& c = Control(hwnd);
    std::wstring text = TextOf(hwnd);
    // Masks the local copy alone. The caret is measured on this copy too, so it lines up with the
    // characters shown.
    if (style & ES_PASSWORD)
        text.assign(text.size(), c.passwordChar);
    RECT r = p.client;
    InflateRect(&r, -1, 0);
    UINT align = (style & ES_CENTER) ? DT_CENTER : (style & ES_RIGHT) ? DT_RIGHT : DT_LEFT;
    DrawTextW(p.hdc, text.c_str(), -1, &r, align | DT_NOPREFIX | ((style & ES_MULTILINE) ? DT_WORDBREAK : DT_SINGLELINE | DT_VCENTER));
    // The caret's place is measured from the left edge, which fits just a single line aligned to
    // the left.
    if (GetFocus() == hwnd && !(style & ES_MULTILINE) && align == DT_LEFT) {
        SIZE before{};
        int caret = std::clamp(c.selEnd, 0, static_cast<int>(text.size()));
        // The width of the text before the caret is the caret's distance from the left edge.
        GetTextExtentPoint32W(p.hdc, text.c_str(), caret, &before);
        int top = (p.client.bottom - before.cy) / 2;
        RECT line{r.left + before.cx, top, r.left + before.cx + 1, top + before.cy};
        FillRect(p.hdc, &line, GetSysColorBrush(COLOR_WINDOWTEXT));
    }
}

LRESULT CALLBACK EditProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    DWORD style = StyleOf(hwnd);
    auto& c = Control(hwnd);
    // Read as each message needs it (WM_GETTEXTLENGTH itself comes here).
    auto textLength = [hwnd] { return static_cast<int>(DefWindowProcW(hwnd, WM_GETTEXTLENGTH, 0, 0)); };
    switch (msg) {
    case WM_GETDLGCODE: {
        LRESULT code = DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
        // Enter stays with the dialog, for its default button, unless a multi-line field asks for
        // it.
        if ((style & ES_MULTILINE) && (style & ES_WANTRETURN))
            code |= DLGC_WANTALLKEYS;
        return code;
    }
    case WM_ERASEBKGND:
        return 1;
    case WM_SETTEXT: {
        LRESULT r = DefWindowProcW(hwnd, msg, wParam, lParam);
        // Old positions mean nothing in the new text, and text set by the program does not count
        // as a change by the user.
        c.selStart = c.selEnd = 0;
        c.modified = false;
        InvalidateRect(hwnd, nullptr, TRUE);
        Notify(hwnd, EN_UPDATE);
        Notify(hwnd, EN_CHANGE);
        return r;
    }
    case WM_CHAR: {
        if (style & ES_READONLY)
            return 0;
        wchar_t ch = static_cast<wchar_t>(wParam);
        if (ch == 8) {
            // Backspace with nothing selected first selects the character to the left, then
            // deletes it like any selection.
            if (c.selStart == c.selEnd && c.selEnd > 0)
                c.selStart = c.selEnd - 1;
            ReplaceSelection(hwnd, L"", true);
        } else if (ch == 1) {
            c.selStart = 0, c.selEnd = textLength(); // Ctrl+A
            InvalidateRect(hwnd, nullptr, TRUE);
        } else if (ch == 3 || ch == 0x16 || ch == 0x18) {
            // Ctrl+C, Ctrl+V and Ctrl+X arrive as the control characters 3, 0x16 and 0x18. Passing
            // them on as messages gives them the same checks as a menu command.
            SendMessageW(hwnd, ch == 3 ? WM_COPY : ch == 0x16 ? WM_PASTE : WM_CUT, 0, 0);
        } else if (ch >= 0x20 || (ch == L'\r' && (style & ES_MULTILINE))) {
            // Filters typed characters; pasted text does not come this way.
            if ((style & ES_NUMBER) && !(ch >= L'0' && ch <= L'9'))
                return 0;
            // Enter is stored as a single line feed.
            ReplaceSelection(hwnd, std::wstring(1, ch == L'\r' ? L'\n' : ch), true);
        }
        return 0;
    }
    case WM_KEYDOWN: {
        bool shift = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
        int caret = c.selEnd;
        int length = textLength();
        switch (wParam) {
        case VK_LEFT: caret = std::max(0, caret - 1); break;
        case VK_RIGHT: caret = std::min(length, caret + 1); break;
        case VK_HOME: caret = 0; break;
        case VK_END: caret = length; break;
        case VK_DELETE:
            if (!(style & ES_READONLY)) {
                // Delete with nothing selected takes the character to the right; at the end of the
                // text the range stays empty.
                if (c.selStart == c.selEnd)
                    c.selEnd = std::min(length, c.selEnd + 1);
                ReplaceSelection(hwnd, L"", true);
            }
            return 0;
        default:
            return 0;
        }
        c.selEnd = caret;
        // Without Shift the fixed end follows the caret, which drops the selection; with Shift it
        // stays and the range grows or shrinks.
        if (!shift)
            c.selStart = caret;
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    }
    case EM_GETSEL:
        if (wParam)
            *reinterpret_cast<DWORD*>(wParam) = static_cast<DWORD>(std::min(c.selStart, c.selEnd));
        if (lParam)
            *reinterpret_cast<DWORD*>(lParam) = static_cast<DWORD>(std::max(c.selStart, c.selEnd));
        // The result has 16 bits for each end: 2 to 5 gives 0x00050002. Positions above 65535 come
        // through whole just by the two pointers.
        return MAKELONG(static_cast<WORD>(std::min(c.selStart, c.selEnd)), static_cast<WORD>(std::max(c.selStart, c.selEnd)));
    case EM_SETSEL: {
        auto start = static_cast<int>(static_cast<INT_PTR>(wParam)), end = static_cast<int>(lParam);
        int length = textLength();
        if (start < 0) {
            c.selStart = c.selEnd; // -1: no selection
        } else {
            // Both ends are held to the text's length, and a negative end means all the rest. For
            // 5 characters, 0 and -1 select 0 to 5, and 2 and 99 select 2 to 5.
            c.selStart = std::min(start, length);
            c.selEnd = end < 0 ? length : std::min(end, length);
        }
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    }
    case EM_REPLACESEL:
        // Null counts as empty text and deletes the selection. The parent is not notified, as the
        // change comes from the program.
        ReplaceSelection(hwnd, lParam ? reinterpret_cast<LPCWSTR>(lParam) : L"", false);
        return 0;
    case EM_LIMITTEXT:
        // Zero asks for the largest limit. Text already in the field is not shortened.
        c.limit = wParam ? static_cast<UINT>(wParam) : 0x7FFFFFFE;
        return 0;
    case EM_GETLIMITTEXT:
        return c.limit;
    case EM_GETMODIFY:
        return c.modified ? TRUE : FALSE;
    case EM_SETMODIFY:
        c.modified = wParam != 0;
        return 0;
    case EM_SETREADONLY:
        SetStyleBits(hwnd, ES_READONLY, wParam != 0);
        InvalidateRect(hwnd, nullptr, TRUE);
        return TRUE;
    case EM_SETPASSWORDCHAR:
        c.passwordChar = static_cast<wchar_t>(wParam);
        // A zero character turns masking off; any other turns it on.
        SetStyleBits(hwnd, ES_PASSWORD, wParam != 0);
        return 0;
    case EM_SCROLLCARET:
        return TRUE;
    case WM_COPY:
    case WM_CUT: {
        if (style & ES_PASSWORD)
            return 0; // a password is never copied out
        std::wstring text = TextOf(hwnd);
        int lo = std::min(c.selStart, c.selEnd), hi = std::max(c.selStart, c.selEnd);
        // With nothing selected the clipboard keeps what it has.
        if (hi > lo)
            platform::SetClipboardText(text.substr(static_cast<std::size_t>(lo), static_cast<std::size_t>(hi - lo)));
        // Cutting from a read-only field still copies, but removes nothing.
        if (msg == WM_CUT && !(style & ES_READONLY))
            ReplaceSelection(hwnd, L"", true);
        return 0;
    }
    case WM_PASTE:
        if (!(style & ES_READONLY)) {
            std::wstring text = platform::GetClipboardText();
            if (!(style & ES_MULTILINE)) {
                // A single-line field takes the text up to the first line break: "one\r\ntwo"
                // pastes as "one".
                auto end = text.find_first_of(L"\r\n");
                if (end != std::wstring::npos)
                    text.resize(end);
            }
            ReplaceSelection(hwnd, text, true);
        }
        return 0;
    case WM_CLEAR:
        if (!(style & ES_READONLY))
            ReplaceSelection(hwnd, L"", true);
        return 0;
    case WM_LBUTTONDOWN:
        SetFocus(hwnd);
        return 0;
    case WM_SETFOCUS:
        InvalidateRect(hwnd, nullptr, TRUE);
        Notify(hwnd, EN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        InvalidateRect(hwnd, nullptr, TRUE);
        Notify(hwnd, EN_KILLFOCUS);
        return 0;
    case WM_PAINT:
        PaintEdit(hwnd);
        return 0;
    default:
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
}

// The record starts zeroed, so the class has no background brush, in keeping with procedures that
// paint their own. It reserves no extra window bytes either, because the state is kept in
// ControlState.
void Register(LPCWSTR name, WNDPROC proc)
{
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    // A global class can be used by other modules in the process, not just the one that registers
    // it.
    wc.style = CS_GLOBALCLASS | CS_DBLCLKS;
    wc.lpfnWndProc = proc;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = name;
    RegisterClassExW(&wc);
}

} // namespace

// Has to run before the first dialog or control is created, since windows are made by looking up
// these class names.
void RegisterStandardClasses()
{
    RegisterDialogClass();
    Register(L"Static", &StaticProc);
    Register(L"Button", &ButtonProc);
    Register(L"Edit", &EditProc);
}

} // namespace platform::ui
