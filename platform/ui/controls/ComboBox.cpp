// "ComboBox" of the drop-down list kind: a selection field with a button,
// and a list that opens in a popup above everything else. CB_SETCURSEL is
// silent; the user's choices (arrow keys, typed letters, the wheel, a click
// in the open list) send CBN_SELCHANGE. CBN_DROPDOWN goes out before the
// list opens, so its handler may still resize the control: the height
// given to the window is the height of field and list together, the
// window itself keeps the field's height. The list is as wide as the field,
// or as CB_SETDROPPEDWIDTH asks when that is wider, and stays inside the
// top-level window (moved left where it would stick out).
#include "platform/ui/controls/ControlKit.h"

#include <cwchar>
#include <cwctype>

namespace platform::ui::controls {

namespace {

// Serves both the field's button and the scroll bar drawn in the list.
constexpr int kButtonWidth = 17;

// Per-window state. selected is the item shown in the field, hover the one highlighted in the open
// list; pointing with the mouse moves hover alone, and the two meet again when the choice is
// accepted. Both are -1 for none, and top is the first row the list shows.
struct ComboState : WindowExtension {
    std::vector<std::pair<std::wstring, LPARAM>> items;
    int selected = -1;
    int hover = -1;
    int top = 0;
    // Height of field and list together, as the program gave it; Drop subtracts the field to find
    // the room for rows.
    int droppedHeight = 0;
    int droppedWidth = 0; // the list's least width (CB_SETDROPPEDWIDTH)
    int itemHeight = 0; // 0: from the font
    bool dropped = false;
    bool openingClick = false; // the press that opened the list is still down
    // Set while WM_CREATE shrinks the window itself, so that WM_WINDOWPOSCHANGING doesn't take the
    // field's height for a new droppedHeight.
    bool adjusting = false;
    bool listScroll = false; // WS_VSCROLL given: the list shows a scroll bar when it overflows
    HWND list = nullptr;
    // Left as it was when the list closes, so callers check dropped before they test points
    // against it.
    RECT listRect{}; // screen
};

ComboState& Combo(HWND hwnd) { return StateOf<ComboState>(hwnd); }

int ItemHeight(HWND hwnd)
{
    int h = Combo(hwnd).itemHeight;
    return h > 0 ? h : LineHeight(hwnd) + 2;
}

// The 6 pixels are the margins of 3 above and below the text that PaintField leaves. With items 18
// high and insets of 2 at top and bottom the field is 18 + 6 + 4 = 28 high. The lock covers just
// the reading of the insets.
int FieldHeight(HWND hwnd)
{
    RECT insets{};
    {
        std::lock_guard<std::recursive_mutex> lock(UiMutex());
        insets = NonClientInsetsLocked(hwnd);
    }
    return ItemHeight(hwnd) + 6 + insets.top + insets.bottom;
}

// Whole rows that fit the list, less its one-pixel border at top and bottom. Before the first
// opening listRect is empty and the answer is 1, so callers can subtract or divide without meeting
// zero rows.
int Rows(HWND hwnd)
{
    auto& c = Combo(hwnd);
    return std::max(1, static_cast<int>((c.listRect.bottom - c.listRect.top - 2) / ItemHeight(hwnd)));
}

// Scrolls no further than needed to show index. With 5 rows and top = 0, index 7 gives top = 7 - 5
// + 1 = 3, which shows items 3 to 7. The final clamp keeps top from running past the last full
// page; a negative index leaves it alone.
void KeepVisible(HWND hwnd, int index)
{
    auto& c = Combo(hwnd);
    int rows = Rows(hwnd);
    if (index < 0)
        return;
    if (index < c.top)
        c.top = index;
    else if (index >= c.top + rows)
        c.top = index - rows + 1;
    c.top = std::clamp(c.top, 0, std::max(0, static_cast<int>(c.items.size()) - rows));
}

void Repaint(HWND hwnd)
{
    InvalidateRect(hwnd, nullptr, FALSE);
    if (Combo(hwnd).list)
        InvalidateRect(Combo(hwnd).list, nullptr, FALSE);
}

// The user's choice: the field shows it and the parent hears of it.
void Choose(HWND hwnd, int index)
{
    auto& c = Combo(hwnd);
    if (c.items.empty())
        return;
    // Callers may overshoot: Down on the last item or a page past the end lands on the nearest
    // item.
    index = std::clamp(index, 0, static_cast<int>(c.items.size()) - 1);
    c.hover = index;
    KeepVisible(hwnd, index);
    Repaint(hwnd);
    // Staying on the same item, as with Down at the end of the list, sends no CBN_SELCHANGE.
    if (index == c.selected)
        return;
    // Stored before the notification, so a handler that asks CB_GETCURSEL gets the new item.
    c.selected = index;
    Command(hwnd, CBN_SELCHANGE);
}

void Drop(HWND hwnd)
{
    if (Combo(hwnd).dropped)
        return;
    // Field, items and heights are read after this call, because the handler may fill the list or
    // resize the control.
    Command(hwnd, CBN_DROPDOWN);
    auto& c = Combo(hwnd);
    RECT field{};
    GetWindowRect(hwnd, &field);
    int itemHeight = ItemHeight(hwnd);
    // With droppedHeight 200, a field of 28 and items of 18, room is 172 and (172 - 2) / 18 gives
    // 9 rows, fewer if there are fewer items. An empty list, or a height that leaves no space,
    // still opens with one row.
    int room = std::max(itemHeight + 2, c.droppedHeight - static_cast<int>(field.bottom - field.top));
    int rows = std::max(1, std::min((room - 2) / itemHeight, static_cast<int>(c.items.size())));
    const int width = std::max(static_cast<int>(field.right - field.left), c.droppedWidth);
    int left = field.left;
    RECT top{};
    if (GetWindowRect(GetAncestor(hwnd, GA_ROOT), &top) && left + width > top.right)
        left = std::max(static_cast<int>(top.left), static_cast<int>(top.right) - width);
    c.listRect = {left, field.bottom, left + width, field.bottom + rows * itemHeight + 2};
    c.hover = c.selected;
    // KeepVisible needs the new listRect to count rows, so scrolling starts over from the top
    // here, after the rectangle is set.
    c.top = 0;
    KeepVisible(hwnd, c.selected);
    // The popup is made on the first opening and kept hidden between uses. PaintList finds its
    // combo box through the user data, which therefore has to be there before the popup is shown.
    if (!c.list) {
        c.list = CreateOwnedPopup(L"ComboLBox", hwnd);
        SetWindowLongPtrW(c.list, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(hwnd));
    }
    c.dropped = true;
    PlacePopup(c.list, &c.listRect);
    // While the list is open all mouse input comes to the combo box, in its own client
    // coordinates: that is how it tracks rows in another window and notices a press outside.
    SetCapture(hwnd);
    Repaint(hwnd);
}

// Closes the list; accept tells whether the highlighted row becomes the selection. The parent
// hears CBN_SELENDOK or CBN_SELENDCANCEL, then CBN_CLOSEUP, and last, if the item changed,
// CBN_SELCHANGE from Choose.
void CloseUp(HWND hwnd, bool accept)
{
    auto& c = Combo(hwnd);
    if (!c.dropped)
        return;
    // Cleared first, because ReleaseCapture below sends WM_CAPTURECHANGED, whose handler calls
    // CloseUp again; that inner call must find the list closed and return.
    c.dropped = false;
    c.openingClick = false;
    PlacePopup(c.list, nullptr);
    if (GetCapture() == hwnd)
        ReleaseCapture();
    // Moves by key in the open list have already gone through Choose, so hover equals selected and
    // no second CBN_SELCHANGE follows.
    bool change = accept && c.hover >= 0 && c.hover != c.selected;
    Command(hwnd, accept ? CBN_SELENDOK : CBN_SELENDCANCEL);
    Command(hwnd, CBN_CLOSEUP);
    InvalidateRect(hwnd, nullptr, FALSE);
    if (change)
        Choose(hwnd, c.hover);
}

// The list row under a point of the control's client area, -1 outside.
int RowAt(HWND hwnd, LPARAM lParam, bool& inList)
{
    auto& c = Combo(hwnd);
    POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    ClientToScreen(hwnd, &p);
    inList = PtInRect(&c.listRect, p) != FALSE;
    if (!inList)
        return -1;
    // The 1 is the list's top border. With the list at y = 100, rows of 18 and top = 3, a point at
    // 140 gives 3 + 39 / 18 = 5. Below the last item the row is -1 while inList stays true, which
    // lets callers tell blank space from a point outside.
    int row = c.top + (p.y - c.listRect.top - 1) / ItemHeight(hwnd);
    return row < static_cast<int>(c.items.size()) ? row : -1;
}

// Order for CBS_SORT: negative, zero or positive. When one text begins the other the shorter comes
// first, so "Ab" sorts before "abc".
int CompareNoCase(const std::wstring& a, const std::wstring& b)
{
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
        wint_t x = std::towlower(a[i]), y = std::towlower(b[i]);
        if (x != y)
            return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

// Searches from the item following after, wraps round and tries after itself last; -1 starts at
// the first item. With 5 items and after = 3 the order is 4, 0, 1, 2, 3. Case is ignored, exact
// asks for the whole text instead of its beginning, and an empty list yields CB_ERR without
// entering the loop.
int Find(HWND hwnd, int after, const std::wstring& text, bool exact)
{
    auto& c = Combo(hwnd);
    int n = static_cast<int>(c.items.size());
    auto lower = [](std::wstring s) {
        for (auto& ch : s)
            ch = static_cast<wchar_t>(std::towlower(ch));
        return s;
    };
    std::wstring want = lower(text);
    for (int step = 1; step <= n; ++step) {
        int i = ((after < 0 ? -1 : after) + step) % n;
        std::wstring item = lower(c.items[static_cast<std::size_t>(i)].first);
        // compare stops at the item's end, so an item shorter than the wanted text simply doesn't
        // match.
        if (exact ? item == want : item.compare(0, want.size(), want) == 0)
            return i;
    }
    return CB_ERR;
}

void PaintField(HWND hwnd)
{
    auto& c = Combo(hwnd);
    ControlPaint p(hwnd, WM_CTLCOLORLISTBOX);
    bool enabled = IsWindowEnabled(hwnd) != FALSE;
    FillRect(p.hdc, &p.client, enabled ? p.brush : GetSysColorBrush(COLOR_BTNFACE));
    RECT button{p.client.right - kButtonWidth, p.client.top, p.client.right, p.client.bottom};
    // Without WS_EX_CLIENTEDGE the window has no sunken border of its own, so one is drawn inside
    // the client area and the button moves 2 pixels in to stay clear of it.
    if (!(ExStyleOf(hwnd) & WS_EX_CLIENTEDGE)) {
        RECT frame = p.client;
        DrawEdge(p.hdc, &frame, EDGE_SUNKEN, BF_RECT);
        InflateRect(&button, 0, -2);
        OffsetRect(&button, -2, 0);
    }
    FillRect(p.hdc, &button, GetSysColorBrush(COLOR_BTNFACE));
    DrawEdge(p.hdc, &button, c.dropped ? BDR_SUNKENOUTER : EDGE_RAISED, BF_RECT);
    DrawArrow(p.hdc, button, 0, GetSysColor(enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
    RECT text{p.client.left + 3, p.client.top + 3, button.left - 2, p.client.bottom - 3};
    // With the list open the highlight belongs to its row, so the field gives it up.
    bool focused = GetFocus() == hwnd && !c.dropped;
    if (focused) {
        FillRect(p.hdc, &text, GetSysColorBrush(COLOR_HIGHLIGHT));
        SetTextColor(p.hdc, GetSysColor(COLOR_HIGHLIGHTTEXT));
    }
    if (c.selected >= 0 && c.selected < static_cast<int>(c.items.size())) {
        RECT inner = text;
        inner.left += 2;
        DrawTextW(p.hdc, c.items[static_cast<std::size_t>(c.selected)].first.c_str(), -1, &inner,
                  DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
    }
    if (focused)
        DrawFocusRect(p.hdc, &text);
}

void PaintList(HWND popup)
{
    auto hwnd = reinterpret_cast<HWND>(GetWindowLongPtrW(popup, GWLP_USERDATA));
    PAINTSTRUCT ps{};
    HDC hdc = BeginPaint(popup, &ps);
    // The owner is checked before its state is used. BeginPaint and EndPaint stay outside the
    // test, since the popup's update region must be validated either way or WM_PAINT would keep
    // coming.
    if (IsWindow(hwnd)) {
        auto& c = Combo(hwnd);
        SelectObject(hdc, FontOf(hwnd));
        SetBkMode(hdc, TRANSPARENT);
        RECT client{};
        GetClientRect(popup, &client);
        FillRect(hdc, &client, GetSysColorBrush(COLOR_WINDOW));
        FrameRect(hdc, &client, GetSysColorBrush(COLOR_WINDOWFRAME));
        int itemHeight = ItemHeight(hwnd), rows = Rows(hwnd), n = static_cast<int>(c.items.size());
        bool scroll = c.listScroll && n > rows;
        // Rows end where the scroll bar begins, so neither highlight nor text runs under it.
        int right = client.right - 1 - (scroll ? kButtonWidth : 0);
        for (int i = c.top; i < std::min(n, c.top + rows); ++i) {
            RECT row{1, 1 + (i - c.top) * itemHeight, right, 1 + (i - c.top + 1) * itemHeight};
            bool hot = i == c.hover;
            if (hot)
                FillRect(hdc, &row, GetSysColorBrush(COLOR_HIGHLIGHT));
            SetTextColor(hdc, GetSysColor(hot ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
            row.left += 2;
            DrawTextW(hdc, c.items[static_cast<std::size_t>(i)].first.c_str(), -1, &row, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        }
        if (scroll) {
            RECT track{right, 1, client.right - 1, client.bottom - 1};
            FillRect(hdc, &track, GetSysColorBrush(COLOR_SCROLLBAR));
            int length = track.bottom - track.top;
            // The thumb's share of the track is the share of items in view, at least 8 pixels.
            // With 30 items, 10 rows and a track of 182 it is 60 long; at the last position, top =
            // 20, start is 122 * 20 / 20 = 122 and the thumb ends exactly at 182.
            int thumb = std::max(8, length * rows / n);
            int start = (length - thumb) * c.top / std::max(1, n - rows);
            RECT t{track.left + 1, track.top + start, track.right - 1, track.top + start + thumb};
            FillRect(hdc, &t, GetSysColorBrush(COLOR_BTNFACE));
            DrawEdge(hdc, &t, EDGE_RAISED, BF_RECT);
        }
    }
    EndPaint(popup, &ps);
}

LRESULT CALLBACK ListProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_PAINT:
        PaintList(hwnd);
        return 0;
    case WM_ERASEBKGND:
        return 1;
    // A click on the list must not activate the popup: the focus would leave the combo box, and
    // WM_KILLFOCUS closes the list.
    case WM_MOUSEACTIVATE:
        return 3; // MA_NOACTIVATE
    default:
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
}

// Keys for both states: moves start from hover in an open list and from selected in a closed one.
// Choose does the clamping and the notifying, so the targets computed here may lie outside the
// list.
LRESULT OnKey(HWND hwnd, WPARAM key, bool alt)
{
    auto& c = Combo(hwnd);
    int n = static_cast<int>(c.items.size());
    int at = c.dropped ? c.hover : c.selected;
    // An open list pages by one row less than it shows, which keeps one row in common; a closed
    // one moves 7 items. With a single row the result is 0, hence the max(1, page) below.
    int page = c.dropped ? Rows(hwnd) - 1 : 7;
    if (key == VK_F4 || (alt && (key == VK_DOWN || key == VK_UP))) {
        if (c.dropped)
            CloseUp(hwnd, true);
        else
            Drop(hwnd);
        return 0;
    }
    if (c.dropped && (key == VK_RETURN || key == VK_ESCAPE || key == VK_TAB)) {
        // Enter and Tab accept the highlighted row, Escape cancels.
        CloseUp(hwnd, key != VK_ESCAPE);
        return 0;
    }
    if (n == 0)
        return 0;
    switch (key) {
    case VK_DOWN:
    case VK_RIGHT: Choose(hwnd, at + 1); break;
    case VK_UP:
    // With nothing selected, Up picks the first item, as Down does through -1 + 1.
    case VK_LEFT: Choose(hwnd, at < 0 ? 0 : at - 1); break;
    case VK_HOME: Choose(hwnd, 0); break;
    case VK_END: Choose(hwnd, n - 1); break;
    case VK_NEXT: Choose(hwnd, at + std::max(1, page)); break;
    case VK_PRIOR: Choose(hwnd, at - std::max(1, page)); break;
    default: break;
    }
    return 0;
}

LRESULT CALLBACK ComboProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_CREATE: {
        auto* cs = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        // The scroll-bar styles are the list's: the field has none.
        Combo(hwnd).listScroll = (StyleOf(hwnd) & WS_VSCROLL) != 0;
        SetStyleBits(hwnd, WS_VSCROLL | WS_HSCROLL, false);
        auto& c = Combo(hwnd);
        // The creation height covers field and list; it is kept here before the window shrinks to
        // the field.
        c.droppedHeight = cs ? cs->cy : 0;
        c.adjusting = true;
        SetWindowPos(hwnd, nullptr, 0, 0, cs ? cs->cx : 0, FieldHeight(hwnd), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        c.adjusting = false;
        return 0;
    }
    case WM_WINDOWPOSCHANGING: {
        auto* pos = reinterpret_cast<WINDOWPOS*>(lParam);
        if (pos && !(pos->flags & SWP_NOSIZE)) {
            // A resize to 200 from outside sets droppedHeight to 200, while the window itself gets
            // the field's height. Moves with SWP_NOSIZE pass untouched, as their cy means nothing.
            if (!Combo(hwnd).adjusting)
                Combo(hwnd).droppedHeight = pos->cy;
            pos->cy = FieldHeight(hwnd);
        }
        return 0;
    }
    case WM_DESTROY:
        // The popup is owned by this window and may already have been destroyed along with it, or
        // never created.
        if (IsWindow(Combo(hwnd).list))
            DestroyWindow(Combo(hwnd).list);
        Combo(hwnd).list = nullptr;
        return 0;
    case WM_GETDLGCODE:
        // An open list claims every key from the dialog, so that Enter, Escape and Tab reach OnKey
        // instead of pressing a button or moving the focus.
        return DLGC_WANTARROWS | DLGC_WANTCHARS | (Combo(hwnd).dropped ? DLGC_WANTMESSAGE : 0);
    case WM_ERASEBKGND:
        return 1;
    case WM_GETTEXT:
    case WM_GETTEXTLENGTH: {
        auto& c = Combo(hwnd);
        std::wstring text = c.selected >= 0 && c.selected < static_cast<int>(c.items.size()) ? c.items[static_cast<std::size_t>(c.selected)].first
                                                                                            : std::wstring();
        return AnswerText(msg, wParam, lParam, text);
    }
    case WM_SETTEXT: {
        // Setting the text selects the item with exactly that text, ignoring case, and sends no
        // notification; a text not in the list changes nothing.
        int i = Find(hwnd, -1, lParam ? reinterpret_cast<LPCWSTR>(lParam) : L"", true);
        if (i == CB_ERR)
            return CB_ERR;
        Combo(hwnd).selected = i;
        Repaint(hwnd);
        return TRUE;
    }
    case CB_ADDSTRING:
    case CB_INSERTSTRING: {
        auto& c = Combo(hwnd);
        std::wstring text = lParam ? reinterpret_cast<LPCWSTR>(lParam) : L"";
        int n = static_cast<int>(c.items.size());
        int at = msg == CB_INSERTSTRING ? static_cast<int>(static_cast<INT_PTR>(wParam)) : n;
        if (msg == CB_ADDSTRING && (StyleOf(hwnd) & CBS_SORT))
            at = static_cast<int>(std::upper_bound(c.items.begin(), c.items.end(), text,
                                                   [](const std::wstring& t, const auto& item) { return CompareNoCase(t, item.first) < 0; }) -
                                  c.items.begin());
        // -1, the usual request for the end, and any other position outside the list append.
        if (at < 0 || at > n)
            at = n;
        c.items.insert(c.items.begin() + at, {text, 0});
        // Keeps the same item selected when one goes in at or before it: with selected = 2 an
        // insertion at 0 makes it 3.
        if (c.selected >= at)
            ++c.selected;
        Repaint(hwnd);
        return at;
    }
    case CB_DELETESTRING: {
        auto& c = Combo(hwnd);
        auto i = static_cast<int>(static_cast<INT_PTR>(wParam));
        if (i < 0 || i >= static_cast<int>(c.items.size()))
            return CB_ERR;
        c.items.erase(c.items.begin() + i);
        // Deleting the selected item leaves none selected; deleting one before it shifts the index
        // down. The parent isn't told in either case.
        if (c.selected == i)
            c.selected = -1;
        else if (c.selected > i)
            --c.selected;
        Repaint(hwnd);
        return static_cast<LRESULT>(c.items.size());
    }
    case CB_RESETCONTENT: {
        auto& c = Combo(hwnd);
        c.items.clear();
        c.selected = c.hover = -1;
        c.top = 0;
        Repaint(hwnd);
        return 0;
    }
    case CB_GETCOUNT:
        return static_cast<LRESULT>(Combo(hwnd).items.size());
    case CB_GETCURSEL:
        return Combo(hwnd).selected;
    case CB_SETCURSEL: {
        auto& c = Combo(hwnd);
        auto i = static_cast<int>(static_cast<INT_PTR>(wParam));
        bool valid = i >= 0 && i < static_cast<int>(c.items.size());
        // An index outside the list, -1 included, clears the selection and answers CB_ERR. hover
        // follows, so an open list highlights the same item.
        c.selected = c.hover = valid ? i : -1;
        KeepVisible(hwnd, c.selected);
        Repaint(hwnd);
        return valid ? i : CB_ERR;
    }
    case CB_GETLBTEXT:
    case CB_GETLBTEXTLEN: {
        auto& c = Combo(hwnd);
        auto i = static_cast<int>(static_cast<INT_PTR>(wParam));
        if (i < 0 || i >= static_cast<int>(c.items.size()))
            return CB_ERR;
        const std::wstring& text = c.items[static_cast<std::size_t>(i)].first;
        // The caller's buffer has to hold the text and its terminator; the message carries no
        // size, and the length returned leaves the terminator out.
        if (msg == CB_GETLBTEXT && lParam)
            CopyText(text, reinterpret_cast<LPWSTR>(lParam), text.size() + 1);
        return static_cast<LRESULT>(text.size());
    }
    case CB_FINDSTRING:
    case CB_FINDSTRINGEXACT:
    case CB_SELECTSTRING: {
        // wParam is the item to search after, -1 for the whole list. CB_SELECTSTRING matches
        // beginnings like CB_FINDSTRING and selects silently.
        int i = Find(hwnd, static_cast<int>(static_cast<INT_PTR>(wParam)), lParam ? reinterpret_cast<LPCWSTR>(lParam) : L"",
                     msg == CB_FINDSTRINGEXACT);
        if (msg == CB_SELECTSTRING && i != CB_ERR) {
            Combo(hwnd).selected = Combo(hwnd).hover = i;
            Repaint(hwnd);
        }
        return i;
    }
    case CB_GETITEMDATA:
    case CB_SETITEMDATA: {
        auto& c = Combo(hwnd);
        auto i = static_cast<int>(static_cast<INT_PTR>(wParam));
        if (i < 0 || i >= static_cast<int>(c.items.size()))
            return CB_ERR;
        if (msg == CB_SETITEMDATA) {
            c.items[static_cast<std::size_t>(i)].second = lParam;
            return TRUE;
        }
        return c.items[static_cast<std::size_t>(i)].second;
    }
    case CB_SHOWDROPDOWN:
        if (wParam)
            Drop(hwnd);
        else
            CloseUp(hwnd, false);
        return TRUE;
    case CB_GETDROPPEDSTATE:
        return Combo(hwnd).dropped ? TRUE : FALSE;
    case CB_GETDROPPEDCONTROLRECT: {
        auto* r = reinterpret_cast<RECT*>(lParam);
        if (!r)
            return CB_ERR;
        GetWindowRect(hwnd, r);
        // Field and list together in screen coordinates, at least as high as the field.
        r->bottom = r->top + std::max(static_cast<int>(r->bottom - r->top), Combo(hwnd).droppedHeight);
        return TRUE;
    }
    case CB_SETDROPPEDWIDTH:
        if (static_cast<int>(static_cast<INT_PTR>(wParam)) < 0)
            return CB_ERR;
        // Kept as a minimum that Drop applies at the next opening. The fall-through answers with
        // the width in effect: with a field of 120, asking for 200 gives 200 and asking for 80
        // gives 120.
        Combo(hwnd).droppedWidth = static_cast<int>(wParam);
        [[fallthrough]];
    case CB_GETDROPPEDWIDTH: {
        RECT field{};
        GetWindowRect(hwnd, &field);
        return std::max(static_cast<int>(field.right - field.left), Combo(hwnd).droppedWidth);
    }
    case CB_GETITEMHEIGHT:
        return static_cast<int>(static_cast<INT_PTR>(wParam)) == -1 ? FieldHeight(hwnd) : ItemHeight(hwnd);
    case CB_SETITEMHEIGHT:
        // -1 would mean the field, whose height follows from the item height, so that request is
        // ignored.
        if (static_cast<int>(static_cast<INT_PTR>(wParam)) != -1 && lParam > 0)
            Combo(hwnd).itemHeight = static_cast<int>(lParam);
        return 0;
    case CB_GETTOPINDEX:
        return Combo(hwnd).top;
    case CB_SETTOPINDEX:
        Combo(hwnd).top = static_cast<int>(wParam);
        KeepVisible(hwnd, Combo(hwnd).top);
        Repaint(hwnd);
        return 0;
    case WM_KEYDOWN:
        return OnKey(hwnd, wParam, false);
    case WM_SYSKEYDOWN:
        // Only Alt+Down and Alt+Up are taken; Alt+F4 must reach DefWindowProcW to close the
        // window.
        if (wParam == VK_DOWN || wParam == VK_UP)
            return OnKey(hwnd, wParam, true);
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    case WM_CHAR: {
        auto ch = static_cast<wchar_t>(wParam);
        if (ch >= 0x20) {
            auto& c = Combo(hwnd);
            // The search starts after the current item, so typing a letter again steps through the
            // items that begin with it. Control characters such as Enter and Escape are kept out
            // by the test above.
            int i = Find(hwnd, c.dropped ? c.hover : c.selected, std::wstring(1, ch), false);
            if (i != CB_ERR)
                Choose(hwnd, i);
        }
        return 0;
    }
    case WM_MOUSEWHEEL: {
        auto& c = Combo(hwnd);
        // Turning the wheel away from the user gives a positive delta and so a step up: 120
        // becomes -1. A turn of less than one notch divides to 0 and moves nothing.
        int steps = -GET_WHEEL_DELTA_WPARAM(wParam) / WHEEL_DELTA;
        // An open list just scrolls, leaving highlight and selection alone; a closed one changes
        // the selection, provided it has the focus.
        if (c.dropped) {
            c.top = std::clamp(c.top + steps, 0, std::max(0, static_cast<int>(c.items.size()) - Rows(hwnd)));
            Repaint(hwnd);
        } else if (GetFocus() == hwnd && steps != 0 && !c.items.empty())
            Choose(hwnd, (c.selected < 0 ? 0 : c.selected) + steps);
        return 0;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        auto& c = Combo(hwnd);
        if (c.dropped) {
            bool inList = false;
            int row = RowAt(hwnd, lParam, inList);
            if (inList) {
                // A press on a row only highlights it; the choice falls on release, so the user
                // can still slide to another row.
                if (row >= 0)
                    c.hover = row, Repaint(hwnd);
            } else
                CloseUp(hwnd, false);
            return 0;
        }
        SetFocus(hwnd);
        // Focus handlers run inside SetFocus and may send the focus elsewhere; the list then stays
        // closed.
        if (GetFocus() == hwnd) {
            Drop(hwnd);
            Combo(hwnd).openingClick = true;
        }
        return 0;
    }
    case WM_MOUSEMOVE: {
        auto& c = Combo(hwnd);
        if (c.dropped) {
            bool inList = false;
            int row = RowAt(hwnd, lParam, inList);
            if (row >= 0 && row != c.hover) {
                c.hover = row;
                Repaint(hwnd);
            }
        }
        return 0;
    }
    case WM_LBUTTONUP: {
        auto& c = Combo(hwnd);
        bool opening = c.openingClick;
        c.openingClick = false;
        if (c.dropped) {
            bool inList = false;
            int row = RowAt(hwnd, lParam, inList);
            if (row >= 0) {
                c.hover = row;
                // Releasing over a row chooses it, even if this is the press that opened the list,
                // so press, drag and release works in one movement. Otherwise the opening press
                // may end on the field without closing the list, and a release on blank list space
                // leaves it open.
                CloseUp(hwnd, true);
            } else if (!opening && !inList)
                CloseUp(hwnd, false);
        }
        return 0;
    }
    case WM_CAPTURECHANGED:
        // The open list depends on the capture; once another window has it, presses outside would
        // go unseen, so the list closes without a choice.
        if (reinterpret_cast<HWND>(lParam) != hwnd)
            CloseUp(hwnd, false);
        return 0;
    case WM_SETFOCUS:
        InvalidateRect(hwnd, nullptr, FALSE);
        Command(hwnd, CBN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        // Closed first, so the parent gets the closing notifications before CBN_KILLFOCUS.
        CloseUp(hwnd, false);
        InvalidateRect(hwnd, nullptr, FALSE);
        Command(hwnd, CBN_KILLFOCUS);
        return 0;
    case WM_ENABLE:
        if (!wParam)
            CloseUp(hwnd, false);
        return 0;
    case WM_PAINT:
        PaintField(hwnd);
        return 0;
    default:
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
}

} // namespace

// Both classes are needed: Drop creates its popup from "ComboLBox" by name.
void RegisterComboBox()
{
    RegisterControlClass(L"ComboBox", &ComboProc);
    RegisterControlClass(L"ComboLBox", &ListProc);
}

} // namespace platform::ui::controls
