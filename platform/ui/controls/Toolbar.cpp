// "ToolbarWindow32": a row of picture buttons from an image list. A push
// button sends WM_COMMAND (command id, 0) when released over it; a check
// button first toggles its checked state. Texts live in a string pool; the
// buttons show only their pictures, and with TBSTYLE_TOOLTIPS the bar's own
// tooltip asks the parent for a tip (TTN_GETDISPINFOW with the command id).
#include "platform/ui/controls/ControlKit.h"

#include <cwchar>

namespace platform::ui::controls {

namespace {

// Lays out a row of buttons from a list of TBBUTTON records and turns mouse presses on them into
// commands. Positions are not stored: ItemRect adds up the widths of the visible entries, and
// drawing, hit tests and tooltip areas use it. Code that moves, adds or removes buttons has to do
// what Changed does, rebuild the tooltip's areas and repaint. A press runs from WM_LBUTTONDOWN,
// which marks the button and takes the capture, to OnButtonUp, or is cancelled by
// WM_CAPTURECHANGED.
constexpr int kSeparator = 8, kTop = 2;

// Strings are appended and never removed, so the pool index in a button's iString stays valid when
// other buttons are deleted. The picture size and the cell size are set independently of each
// other.
struct ToolbarState : WindowExtension {
    std::vector<TBBUTTON> buttons;
    std::vector<std::wstring> strings;
    HIMAGELIST images = nullptr;
    SIZE bitmap{16, 15};
    SIZE button{23, 22};
    int pressed = -1; // index held down by the mouse
    // True while AutoSize moves the window, so that the WM_SIZE this causes does not start another
    // round.
    bool aligning = false;
    HWND tooltip = nullptr;
};

ToolbarState& Bar(HWND hwnd) { return StateOf<ToolbarState>(hwnd); }

// Returns the first match, so of two buttons with one command id only the first is reached through
// it. Separators are searched too.
int IndexOf(HWND hwnd, WPARAM command)
{
    auto& b = Bar(hwnd).buttons;
    for (std::size_t i = 0; i < b.size(); ++i)
        if (b[i].idCommand == static_cast<int>(command))
            return static_cast<int>(i);
    return -1;
}

// A hidden button takes no width and has an empty rectangle where it would stand. Two buttons of
// the initial size around a plain separator lie at x 0 to 23, 23 to 31 and 31 to 54.
RECT ItemRect(HWND hwnd, int index)
{
    auto& b = Bar(hwnd);
    int x = 0;
    for (int i = 0; i < static_cast<int>(b.buttons.size()); ++i) {
        const TBBUTTON& button = b.buttons[static_cast<std::size_t>(i)];
        if (button.fsState & TBSTATE_HIDDEN) {
            if (i == index)
                return {x, kTop, x, kTop};
            continue;
        }
        // For a separator iBitmap is a width and not a picture; zero or less means 8.
        int width = (button.fsStyle & BTNS_SEP) ? (button.iBitmap > 0 ? button.iBitmap : kSeparator) : b.button.cx;
        if (i == index)
            return {x, kTop, x + width, kTop + b.button.cy};
        x += width;
    }
    return {};
}

// Zero or more is a button. A separator at index i gives -i - 1, so index 2 gives -3; a point on
// no entry gives -5 when there are 4. Hidden buttons have empty rectangles and are not hit.
int HitTest(HWND hwnd, POINT p)
{
    auto& b = Bar(hwnd).buttons;
    for (int i = 0; i < static_cast<int>(b.size()); ++i) {
        RECT r = ItemRect(hwnd, i);
        if (PtInRect(&r, p))
            return (b[static_cast<std::size_t>(i)].fsStyle & BTNS_SEP) ? -i - 1 : i;
    }
    return -static_cast<int>(b.size()) - 1;
}

int BarHeight(HWND hwnd) { return Bar(hwnd).button.cy + 2 * kTop; }

// Rebuilds the tools from nothing instead of patching them. A hidden button gets an empty area, in
// which no point lies.
void UpdateTools(HWND hwnd)
{
    auto& b = Bar(hwnd);
    if (!b.tooltip)
        return;
    // Fetches the first tool and deletes it until none is left, so tools added to this tooltip
    // from elsewhere go too. The fetched record serves only to name the tool: TTM_DELTOOLW finds
    // it by hwnd and uId.
    while (SendMessageW(b.tooltip, TTM_GETTOOLCOUNT, 0, 0) > 0) {
        TTTOOLINFOW ti{sizeof(ti)};
        SendMessageW(b.tooltip, TTM_ENUMTOOLSW, 0, reinterpret_cast<LPARAM>(&ti));
        SendMessageW(b.tooltip, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&ti));
    }
    for (int i = 0; i < static_cast<int>(b.buttons.size()); ++i) {
        if (b.buttons[static_cast<std::size_t>(i)].fsStyle & BTNS_SEP)
            continue;
        TTTOOLINFOW ti{sizeof(ti)};
        ti.hwnd = hwnd;
        ti.uId = static_cast<UINT_PTR>(b.buttons[static_cast<std::size_t>(i)].idCommand);
        ti.rect = ItemRect(hwnd, i);
        // The text is asked for when a tip is about to show. The request comes to this window as
        // WM_NOTIFY, because ti.hwnd is the bar.
        ti.lpszText = LPSTR_TEXTCALLBACKW;
        SendMessageW(b.tooltip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&ti));
    }
}

// For changes of place, size or command id. A change of look alone needs just the InvalidateRect.
void Changed(HWND hwnd)
{
    UpdateTools(hwnd);
    InvalidateRect(hwnd, nullptr, TRUE);
}

// Along the top of the parent, its width, the bar's height.
void AutoSize(HWND hwnd)
{
    auto& b = Bar(hwnd);
    HWND parent = GetParent(hwnd);
    // The aligning test is needed because SetWindowPos below sends WM_SIZE, whose handler calls
    // this function again. Either style leaves place and size to the bar's creator.
    if (b.aligning || !parent || (StyleOf(hwnd) & (CCS_NORESIZE | CCS_NOPARENTALIGN)))
        return;
    b.aligning = true;
    RECT client{};
    GetClientRect(parent, &client);
    SetWindowPos(hwnd, nullptr, 0, 0, client.right, BarHeight(hwnd), SWP_NOZORDER | SWP_NOACTIVATE);
    Bar(hwnd).aligning = false;
}

// The record is taken by value, so the caller's own keeps its text address. An iString up to
// 0xFFFF is kept as a pool index, and a position out of range, such as -1, appends.
void Insert(HWND hwnd, int at, TBBUTTON button)
{
    auto& b = Bar(hwnd);
    // A text given by address goes into the pool.
    if (button.iString > 0xFFFF) {
        // Copies the characters, so the caller's buffer need not outlive the message.
        b.strings.emplace_back(reinterpret_cast<LPCWSTR>(button.iString));
        button.iString = static_cast<INT_PTR>(b.strings.size() - 1);
    }
    if (at < 0 || at > static_cast<int>(b.buttons.size()))
        at = static_cast<int>(b.buttons.size());
    b.buttons.insert(b.buttons.begin() + at, button);
}

void Paint(HWND hwnd)
{
    auto& b = Bar(hwnd);
    ControlPaint p(hwnd, WM_CTLCOLORBTN);
    FillRect(p.hdc, &p.client, GetSysColorBrush(COLOR_BTNFACE));
    for (int i = 0; i < static_cast<int>(b.buttons.size()); ++i) {
        const TBBUTTON& button = b.buttons[static_cast<std::size_t>(i)];
        RECT r = ItemRect(hwnd, i);
        if ((button.fsState & TBSTATE_HIDDEN) || IsRectEmpty(&r))
            continue;
        if (button.fsStyle & BTNS_SEP) {
            // A groove 2 pixels wide in the middle: a separator from 23 to 31 gets its line from
            // 26 to 28.
            RECT line{(r.left + r.right) / 2 - 1, r.top + 1, (r.left + r.right) / 2 + 1, r.bottom - 1};
            DrawEdge(p.hdc, &line, EDGE_ETCHED, BF_LEFT | BF_RIGHT);
            continue;
        }
        // Held and checked buttons both get the sunken edge and a picture moved one pixel right
        // and down; the lighter fill marks the checked one. On a flat bar an idle button has no
        // edge.
        bool down = (button.fsState & (TBSTATE_PRESSED | TBSTATE_CHECKED)) != 0;
        if (button.fsState & TBSTATE_CHECKED) {
            RECT inner = r;
            InflateRect(&inner, -1, -1);
            FillRect(p.hdc, &inner, GetSysColorBrush(COLOR_3DLIGHT));
        }
        if (down || !(StyleOf(hwnd) & TBSTYLE_FLAT))
            DrawEdge(p.hdc, &r, down ? BDR_SUNKENOUTER : BDR_RAISEDINNER, BF_RECT);
        int x = (r.left + r.right - b.bitmap.cx) / 2 + (down ? 1 : 0), y = (r.top + r.bottom - b.bitmap.cy) / 2 + (down ? 1 : 0);
        if (b.images && button.iBitmap >= 0)
            ImageList_Draw(b.images, button.iBitmap, p.hdc, x, y, ILD_TRANSPARENT);
        if (!(button.fsState & TBSTATE_ENABLED)) {
            // Greyed: every other pixel of the picture in the face colour.
            COLORREF face = GetSysColor(COLOR_BTNFACE);
            // Odd rows start one pixel further right, which makes a chequerboard and not stripes.
            for (int py = 0; py < b.bitmap.cy; ++py)
                for (int px = (py & 1); px < b.bitmap.cx; px += 2)
                    SetPixel(p.hdc, x + px, y + py, face);
        }
    }
}

// Ends a press. The command goes out only if the mouse is let go over the button it went down on
// and that button is still enabled.
LRESULT OnButtonUp(HWND hwnd, LPARAM lParam)
{
    auto& b = Bar(hwnd);
    int index = b.pressed;
    // Cleared before ReleaseCapture, which sends WM_CAPTURECHANGED at once; that handler then
    // finds no press to cancel.
    b.pressed = -1;
    if (GetCapture() == hwnd)
        ReleaseCapture();
    if (index < 0 || index >= static_cast<int>(b.buttons.size()))
        return 0;
    TBBUTTON& button = b.buttons[static_cast<std::size_t>(index)];
    button.fsState &= static_cast<BYTE>(~TBSTATE_PRESSED);
    // Only marks the area for painting, so a check state toggled below is still in the picture.
    InvalidateRect(hwnd, nullptr, TRUE);
    POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    if (HitTest(hwnd, p) != index || !(button.fsState & TBSTATE_ENABLED))
        return 0;
    if (button.fsStyle & BTNS_CHECK)
        button.fsState ^= TBSTATE_CHECKED;
    // Copied out, and the button is not touched after the send: the parent may add or delete
    // buttons while it handles the command, which would leave the reference dangling.
    int command = button.idCommand;
    HWND parent = GetParent(hwnd);
    if (parent)
        SendMessageW(parent, WM_COMMAND, MAKEWPARAM(command, BN_CLICKED), reinterpret_cast<LPARAM>(hwnd));
    return 0;
}

LRESULT CALLBACK ToolbarProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    auto& b = Bar(hwnd);
    switch (msg) {
    case WM_CREATE:
        if (StyleOf(hwnd) & TBSTYLE_TOOLTIPS) {
            // There are no buttons yet; their tools follow with the Changed after an insertion.
            b.tooltip = CreateWindowExW(0, TOOLTIPS_CLASSW, L"", 0, 0, 0, 0, 0, hwnd, nullptr, nullptr, nullptr);
        }
        AutoSize(hwnd);
        return 0;
    case WM_DESTROY:
        // Destroys the tooltip held at this time, including one given with TB_SETTOOLTIPS.
        // IsWindow covers null and a tooltip already gone.
        if (IsWindow(b.tooltip))
            DestroyWindow(b.tooltip);
        return 0;
    case WM_WINDOWPOSCHANGING:
        // Puts the bar's own height into each resize, 22 + 2 * 2 = 26 at first, so only the width
        // can be chosen from outside unless CCS_NORESIZE is set.
        if (auto* pos = reinterpret_cast<WINDOWPOS*>(lParam); pos && !(pos->flags & SWP_NOSIZE) && !(StyleOf(hwnd) & CCS_NORESIZE))
            pos->cy = BarHeight(hwnd);
        return 0;
    case WM_SIZE:
    case TB_AUTOSIZE:
        AutoSize(hwnd);
        Changed(hwnd);
        return 0;
    case WM_ERASEBKGND:
        return 1;
    case TB_BUTTONSTRUCTSIZE:
        return 0;
    case TB_SETIMAGELIST: {
        HIMAGELIST old = b.images;
        b.images = reinterpret_cast<HIMAGELIST>(lParam);
        // The picture size follows the list; the cell size does not and needs TB_SETBUTTONSIZE.
        if (b.images) {
            int cx = 0, cy = 0;
            ImageList_GetIconSize(b.images, &cx, &cy);
            b.bitmap = {cx, cy};
        }
        InvalidateRect(hwnd, nullptr, TRUE);
        return reinterpret_cast<LRESULT>(old);
    }
    case TB_GETIMAGELIST:
        return reinterpret_cast<LRESULT>(b.images);
    case TB_SETBITMAPSIZE:
        b.bitmap = {LOWORD(static_cast<DWORD_PTR>(lParam)), HIWORD(static_cast<DWORD_PTR>(lParam))};
        return TRUE;
    case TB_SETBUTTONSIZE:
        b.button = {LOWORD(static_cast<DWORD_PTR>(lParam)), HIWORD(static_cast<DWORD_PTR>(lParam))};
        Changed(hwnd);
        return TRUE;
    case TB_GETBUTTONSIZE:
        return MAKELONG(static_cast<WORD>(b.button.cx), static_cast<WORD>(b.button.cy));
    case TB_ADDSTRINGW: {
        if (wParam)
            return -1; // strings from resources are not offered
        auto* text = reinterpret_cast<LPCWSTR>(lParam);
        if (!text)
            return -1;
        // The pool index of the first new text. With 3 texts in the pool, a list of two goes to 3
        // and 4 and the answer is 3; an empty list gives 3 as well and adds nothing.
        auto first = static_cast<LRESULT>(b.strings.size());
        // A list of texts, each ended by a null, the list by a second one.
        for (; *text; text += std::wcslen(text) + 1)
            Bar(hwnd).strings.emplace_back(text);
        return first;
    }
    case TB_GETSTRINGW: {
        // The index is in the high word, the room in the buffer in the low one. The result is the
        // text's whole length, even if the room is smaller.
        int index = HIWORD(static_cast<DWORD_PTR>(wParam));
        std::size_t room = LOWORD(static_cast<DWORD_PTR>(wParam));
        if (index < 0 || index >= static_cast<int>(b.strings.size()))
            return -1;
        const std::wstring& text = b.strings[static_cast<std::size_t>(index)];
        CopyText(text, reinterpret_cast<LPWSTR>(lParam), room);
        return static_cast<LRESULT>(text.size());
    }
    case TB_ADDBUTTONSW:
    case TB_INSERTBUTTONW: {
        auto* buttons = reinterpret_cast<LPCTBBUTTON>(lParam);
        if (!buttons)
            return FALSE;
        // A position past the end appends. Changed runs once after the loop, so the tools are
        // rebuilt once per message and not once per button.
        if (msg == TB_INSERTBUTTONW)
            Insert(hwnd, static_cast<int>(wParam), buttons[0]);
        else
            for (WPARAM i = 0; i < wParam; ++i)
                Insert(hwnd, -1, buttons[i]);
        Changed(hwnd);
        return TRUE;
    }
    case TB_DELETEBUTTON: {
        auto i = static_cast<int>(wParam);
        if (i < 0 || i >= static_cast<int>(b.buttons.size()))
            return FALSE;
        b.buttons.erase(b.buttons.begin() + i);
        // The later buttons have moved down one place, so a press under way is dropped; its index
        // could now mean another button.
        b.pressed = -1;
        Changed(hwnd);
        return TRUE;
    }
    case TB_BUTTONCOUNT:
        return static_cast<LRESULT>(b.buttons.size());
    case TB_COMMANDTOINDEX:
        return IndexOf(hwnd, wParam);
    case TB_GETBUTTON: {
        auto i = static_cast<int>(wParam);
        if (i < 0 || i >= static_cast<int>(b.buttons.size()) || !lParam)
            return FALSE;
        *reinterpret_cast<TBBUTTON*>(lParam) = b.buttons[static_cast<std::size_t>(i)];
        return TRUE;
    }
    case TB_GETITEMRECT:
    case TB_GETRECT: {
        // TB_GETRECT takes a command id, TB_GETITEMRECT an index. An unknown id becomes -1 and
        // fails the range test.
        int i = msg == TB_GETRECT ? IndexOf(hwnd, wParam) : static_cast<int>(wParam);
        if (i < 0 || i >= static_cast<int>(b.buttons.size()) || !lParam)
            return FALSE;
        *reinterpret_cast<RECT*>(lParam) = ItemRect(hwnd, i);
        return TRUE;
    }
    case TB_HITTEST:
        return lParam ? HitTest(hwnd, *reinterpret_cast<POINT*>(lParam)) : -1;
    case TB_ENABLEBUTTON:
    case TB_CHECKBUTTON:
    case TB_PRESSBUTTON:
    case TB_HIDEBUTTON: {
        int i = IndexOf(hwnd, wParam);
        if (i < 0)
            return FALSE;
        BYTE bit = msg == TB_ENABLEBUTTON ? TBSTATE_ENABLED : msg == TB_CHECKBUTTON ? TBSTATE_CHECKED : msg == TB_PRESSBUTTON ? TBSTATE_PRESSED : TBSTATE_HIDDEN;
        BYTE& state = b.buttons[static_cast<std::size_t>(i)].fsState;
        // A nonzero low word sets the bit, zero clears it, and the other bits stay. Unchecking a
        // button that is enabled and checked turns 0x05 into 0x04.
        state = LOWORD(static_cast<DWORD_PTR>(lParam)) ? static_cast<BYTE>(state | bit) : static_cast<BYTE>(state & ~bit);
        // Of the four bits only the hidden one changes the layout, so only it needs new tooltip
        // areas.
        if (msg == TB_HIDEBUTTON)
            UpdateTools(hwnd);
        InvalidateRect(hwnd, nullptr, TRUE);
        return TRUE;
    }
    case TB_ISBUTTONENABLED:
    case TB_ISBUTTONCHECKED:
    case TB_ISBUTTONPRESSED: {
        int i = IndexOf(hwnd, wParam);
        if (i < 0)
            return -1;
        BYTE bit = msg == TB_ISBUTTONENABLED ? TBSTATE_ENABLED : msg == TB_ISBUTTONCHECKED ? TBSTATE_CHECKED : TBSTATE_PRESSED;
        return (b.buttons[static_cast<std::size_t>(i)].fsState & bit) ? TRUE : FALSE;
    }
    case TB_GETSTATE: {
        int i = IndexOf(hwnd, wParam);
        // A state is one byte, 0 to 255, so -1 cannot be mistaken for one.
        return i < 0 ? -1 : b.buttons[static_cast<std::size_t>(i)].fsState;
    }
    case TB_SETSTATE: {
        int i = IndexOf(hwnd, wParam);
        if (i < 0)
            return FALSE;
        // Replaces the whole byte, so flags the caller leaves out are cleared. The hidden bit may
        // be among them, hence Changed.
        b.buttons[static_cast<std::size_t>(i)].fsState = static_cast<BYTE>(LOWORD(static_cast<DWORD_PTR>(lParam)));
        Changed(hwnd);
        return TRUE;
    }
    case TB_GETTOOLTIPS:
        return reinterpret_cast<LRESULT>(b.tooltip);
    case TB_SETTOOLTIPS:
        // The new tooltip gets its tools at once. Null turns the tips off, as UpdateTools then
        // returns early.
        b.tooltip = reinterpret_cast<HWND>(wParam);
        UpdateTools(hwnd);
        return 0;
    case WM_NOTIFY: {
        // The tooltip's text request goes on to the parent, which knows
        // the buttons' tips.
        auto* hdr = reinterpret_cast<NMHDR*>(lParam);
        HWND parent = GetParent(hwnd);
        // Other notices from the tooltip, such as TTN_SHOW and TTN_POP, are passed on too. The
        // same lParam goes along, so what the parent writes lands in the tooltip's own record.
        if (hdr && hdr->hwndFrom == b.tooltip && parent)
            return SendMessageW(parent, WM_NOTIFY, wParam, lParam);
        return 0;
    }
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_RBUTTONDOWN:
        if (b.tooltip) {
            // Relayed before the press is handled, so a visible tip is taken down first.
            MSG m{hwnd, msg, wParam, lParam, 0, {}};
            SendMessageW(b.tooltip, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&m));
        }
        if (msg == WM_LBUTTONDOWN) {
            int i = HitTest(hwnd, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
            auto& bar = Bar(hwnd);
            // Separators and empty places give a negative index and disabled buttons fail the
            // state test, so none of them starts a press.
            if (i >= 0 && (bar.buttons[static_cast<std::size_t>(i)].fsState & TBSTATE_ENABLED)) {
                bar.pressed = i;
                bar.buttons[static_cast<std::size_t>(i)].fsState |= TBSTATE_PRESSED;
                // With the capture, the release arrives here even when the mouse has left the bar.
                SetCapture(hwnd);
                InvalidateRect(hwnd, nullptr, TRUE);
            }
        } else if (msg == WM_LBUTTONUP)
            return OnButtonUp(hwnd, lParam);
        return 0;
    case WM_CAPTURECHANGED:
        // Another window took the mouse during a press: the button comes up again and no command
        // is sent.
        if (reinterpret_cast<HWND>(lParam) != hwnd && b.pressed >= 0 && b.pressed < static_cast<int>(b.buttons.size())) {
            b.buttons[static_cast<std::size_t>(b.pressed)].fsState &= static_cast<BYTE>(~TBSTATE_PRESSED);
            b.pressed = -1;
            InvalidateRect(hwnd, nullptr, TRUE);
        }
        return 0;
    case WM_PAINT:
        Paint(hwnd);
        return 0;
    default:
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
}

} // namespace

void RegisterToolbar() { RegisterControlClass(TOOLBARCLASSNAMEW, &ToolbarProc); }

} // namespace platform::ui::controls
