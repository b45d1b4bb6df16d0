// "SysTabControl32": one row of tabs along the top (or the bottom with
// TCS_BOTTOM) over a page frame. TCM_SETCURSEL is silent; a click or an
// arrow key on another tab asks TCN_SELCHANGING (which may refuse) and
// then tells TCN_SELCHANGE. The first tab inserted is the selected one.
#include "platform/ui/controls/ControlKit.h"

namespace platform::ui::controls {

namespace {

// Keeps an ordered list of tabs and derives the geometry from it; no tab rectangle is stored.
// ItemRect measures the tabs from the left on each call, and HitTest, Paint and TCM_GETITEMRECT go
// through it, so what is drawn and what is clicked agree. TabProc edits the list and keeps the
// selected index on the same tab as others come and go. Clicks and arrow keys go through ChangeTo,
// which sends the two notifications, while TCM_SETCURSEL writes the index directly.
constexpr int kPadding = 6, kMargin = 2;

struct Tab {
    std::wstring text;
    int image = -1;
    LPARAM lParam = 0;
};

// Both indices count into tabs, with -1 for none. The image list is borrowed: a new handle is
// stored and the old one handed back, not destroyed.
struct TabState : WindowExtension {
    std::vector<Tab> tabs;
    int current = -1;
    int focus = -1;
    HIMAGELIST images = nullptr;
};

TabState& Tabs(HWND hwnd) { return StateOf<TabState>(hwnd); }

// Copies just the fields named in the mask, so TCM_SETITEMW can change the text and leave image
// and lParam alone. A text that is named but null becomes empty.
void Apply(Tab& tab, const TCITEMW& item)
{
    if (item.mask & TCIF_TEXT)
        tab.text = item.pszText ? item.pszText : L"";
    if (item.mask & TCIF_IMAGE)
        tab.image = item.iImage;
    if (item.mask & TCIF_PARAM)
        tab.lParam = item.lParam;
}

int ItemHeight(HWND hwnd) { return LineHeight(hwnd) + kPadding; }

// TCS_BOTTOM shares its bit with TCS_RIGHT, its meaning on a vertical control, so the bit alone
// does not put the tabs at the bottom.
bool Bottom(HWND hwnd) { return (StyleOf(hwnd) & TCS_BOTTOM) && !(StyleOf(hwnd) & TCS_VERTICAL); }

// Adds up the widths of the tabs before index. A text 40 wide with an image 16 wide takes 40 + 2 *
// 6 + 16 + 3 = 71, so as the first tab it spans x 2 to 73. An index outside the list gives an
// empty rectangle.
RECT ItemRect(HWND hwnd, int index)
{
    auto& t = Tabs(hwnd);
    RECT client{};
    GetClientRect(hwnd, &client);
    int height = ItemHeight(hwnd);
    int top = Bottom(hwnd) ? client.bottom - kMargin - height : kMargin;
    int x = kMargin;
    for (int i = 0; i < static_cast<int>(t.tabs.size()); ++i) {
        int imageWidth = 0, cy = 0;
        if (t.images && t.tabs[static_cast<std::size_t>(i)].image >= 0)
            ImageList_GetIconSize(t.images, &imageWidth, &cy);
        int width = Measure(hwnd, t.tabs[static_cast<std::size_t>(i)].text).cx + 2 * kPadding + (imageWidth ? imageWidth + 3 : 0);
        if (i == index)
            return {x, top, x + width, top + height};
        x += width;
    }
    return {};
}

// The page area inside the frame below (or above) the tabs.
RECT DisplayRect(HWND hwnd, RECT r)
{
    // With a line height of 16 the band is 16 + 6 + 2 = 24, so a client of 200 by 100 with tabs on
    // top leaves the page 2, 26, 198, 98.
    int band = ItemHeight(hwnd) + kMargin;
    if (Bottom(hwnd))
        r.bottom -= band;
    else
        r.top += band;
    InflateRect(&r, -kMargin, -kMargin);
    return r;
}

// Tests the plain rectangles, not the enlarged one Paint gives the selected tab, so neighbours do
// not overlap here.
int HitTest(HWND hwnd, POINT p)
{
    for (int i = 0; i < static_cast<int>(Tabs(hwnd).tabs.size()); ++i) {
        RECT r = ItemRect(hwnd, i);
        if (PtInRect(&r, p))
            return i;
    }
    return -1;
}

void ChangeTo(HWND hwnd, int index)
{
    auto& t = Tabs(hwnd);
    // The range test also stops the arrow keys at both ends: left from tab 0 asks for -1 and
    // nothing is sent. With no selection, right asks for 0 and picks the first tab.
    if (index < 0 || index >= static_cast<int>(t.tabs.size()) || index == t.current)
        return;
    if (Notify(hwnd, TCN_SELCHANGING))
        return;
    // Stored before TCN_SELCHANGE goes out, so a handler that sends TCM_GETCURSEL already gets the
    // new tab.
    Tabs(hwnd).current = Tabs(hwnd).focus = index;
    InvalidateRect(hwnd, nullptr, TRUE);
    Notify(hwnd, TCN_SELCHANGE);
}

void Paint(HWND hwnd)
{
    auto& t = Tabs(hwnd);
    ControlPaint p(hwnd, WM_CTLCOLORDLG);
    FillRect(p.hdc, &p.client, GetSysColorBrush(COLOR_BTNFACE));
    bool bottom = Bottom(hwnd);
    RECT page = p.client;
    int band = ItemHeight(hwnd) + kMargin;
    if (bottom)
        page.bottom -= band;
    else
        page.top += band;
    DrawEdge(p.hdc, &page, EDGE_RAISED, BF_RECT);
    SetTextColor(p.hdc, GetSysColor(IsWindowEnabled(hwnd) ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
    for (int i = 0; i < static_cast<int>(t.tabs.size()); ++i) {
        RECT r = ItemRect(hwnd, i);
        bool selected = i == t.current;
        if (selected) {
            InflateRect(&r, 2, 0);
            if (bottom)
                r.bottom += 2;
            else
                r.top -= 2;
        }
        // The fill reaches 2 pixels into the page and wipes out the page's edge along this tab, so
        // the page's DrawEdge has to come first.
        RECT fill = r;
        if (selected) {
            // The selected tab opens into the page.
            if (bottom)
                fill.top -= 2;
            else
                fill.bottom += 2;
        }
        FillRect(p.hdc, &fill, GetSysColorBrush(COLOR_BTNFACE));
        DrawEdge(p.hdc, &r, EDGE_RAISED, BF_LEFT | BF_RIGHT | (bottom ? BF_BOTTOM : BF_TOP));
        RECT text = r;
        const Tab& tab = t.tabs[static_cast<std::size_t>(i)];
        if (t.images && tab.image >= 0) {
            int cx = 0, cy = 0;
            ImageList_GetIconSize(t.images, &cx, &cy);
            ImageList_Draw(t.images, tab.image, p.hdc, text.left + kPadding, (text.top + text.bottom - cy) / 2, ILD_TRANSPARENT);
            // ItemRect reserved the same cx + 3, so in an unselected tab the text, centred in the
            // rest, starts 3 pixels after the image.
            text.left += cx + 3;
        }
        DrawTextW(p.hdc, tab.text.c_str(), -1, &text, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        if (selected && GetFocus() == hwnd) {
            InflateRect(&text, -3, -3);
            DrawFocusRect(p.hdc, &text);
        }
    }
}

LRESULT CALLBACK TabProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    auto& t = Tabs(hwnd);
    // The item pointer and the index are decoded for every message but have a meaning only in the
    // cases that carry them.
    auto* item = reinterpret_cast<TCITEMW*>(lParam);
    auto index = static_cast<int>(static_cast<INT_PTR>(wParam));
    bool valid = index >= 0 && index < static_cast<int>(t.tabs.size());
    switch (msg) {
    case TCM_INSERTITEMW: {
        if (!item)
            return -1;
        Tab tab;
        Apply(tab, *item);
        // Clamped against the size before the insertion: with 3 tabs, 99 appends at 3 and a
        // negative index goes to 0.
        int at = std::clamp(index, 0, static_cast<int>(t.tabs.size()));
        t.tabs.insert(t.tabs.begin() + at, tab);
        // An insertion at or before the selected tab pushes it one place on, so current follows: 2
        // becomes 3 when a tab goes in at 1. No notification is sent.
        if (t.current < 0)
            t.current = t.focus = 0;
        else if (t.current >= at && t.tabs.size() > 1)
            ++t.current, t.focus = t.current;
        InvalidateRect(hwnd, nullptr, TRUE);
        return at;
    }
    case TCM_SETITEMW:
    case TCM_GETITEMW: {
        if (!valid || !item)
            return FALSE;
        Tab& tab = t.tabs[static_cast<std::size_t>(index)];
        if (msg == TCM_SETITEMW) {
            Apply(tab, *item);
            InvalidateRect(hwnd, nullptr, TRUE);
            return TRUE;
        }
        if ((item->mask & TCIF_TEXT) && item->cchTextMax > 0)
            CopyText(tab.text, item->pszText, static_cast<std::size_t>(item->cchTextMax));
        if (item->mask & TCIF_IMAGE)
            item->iImage = tab.image;
        if (item->mask & TCIF_PARAM)
            item->lParam = tab.lParam;
        return TRUE;
    }
    case TCM_DELETEITEM:
        if (!valid)
            return FALSE;
        t.tabs.erase(t.tabs.begin() + index);
        // Deleting the selected tab leaves nothing selected; no neighbour takes over. Deleting one
        // before it moves the index down, from 2 to 1.
        if (t.current == index)
            t.current = -1;
        else if (t.current > index)
            --t.current;
        t.focus = t.current;
        InvalidateRect(hwnd, nullptr, TRUE);
        return TRUE;
    case TCM_DELETEALLITEMS:
        t.tabs.clear();
        t.current = t.focus = -1;
        InvalidateRect(hwnd, nullptr, TRUE);
        return TRUE;
    case TCM_GETITEMCOUNT:
        return static_cast<LRESULT>(t.tabs.size());
    case TCM_GETCURSEL:
        return t.current;
    case TCM_SETCURSEL: {
        // An index outside the list changes nothing and returns -1, which is also the answer when
        // no tab was selected before.
        int old = t.current;
        if (!valid)
            return -1;
        t.current = t.focus = index;
        InvalidateRect(hwnd, nullptr, TRUE);
        return old;
    }
    case TCM_GETCURFOCUS:
        return t.focus;
    case TCM_SETCURFOCUS:
        if (valid)
            t.focus = index;
        return 0;
    case TCM_GETITEMRECT: {
        auto* r = reinterpret_cast<RECT*>(lParam);
        if (!valid || !r)
            return FALSE;
        *r = ItemRect(hwnd, index);
        return TRUE;
    }
    case TCM_GETROWCOUNT:
        return 1;
    case TCM_HITTEST: {
        auto* hit = reinterpret_cast<TCHITTESTINFO*>(lParam);
        if (!hit)
            return -1;
        int i = HitTest(hwnd, hit->pt);
        hit->flags = i < 0 ? TCHT_NOWHERE : TCHT_ONITEMLABEL;
        return i;
    }
    case TCM_ADJUSTRECT: {
        auto* r = reinterpret_cast<RECT*>(lParam);
        if (!r)
            return 0;
        // The reverse of DisplayRect: with the band of 24 on top, 2, 26, 198, 98 becomes 0, 0,
        // 200, 100 again.
        if (wParam) {
            // From a display rectangle to the window rectangle.
            InflateRect(r, kMargin, kMargin);
            int band = ItemHeight(hwnd) + kMargin;
            if (Bottom(hwnd))
                r->bottom += band;
            else
                r->top -= band;
        } else
            *r = DisplayRect(hwnd, *r);
        return 0;
    }
    case TCM_SETIMAGELIST: {
        HIMAGELIST old = t.images;
        t.images = reinterpret_cast<HIMAGELIST>(lParam);
        InvalidateRect(hwnd, nullptr, TRUE);
        return reinterpret_cast<LRESULT>(old);
    }
    case TCM_GETIMAGELIST:
        return reinterpret_cast<LRESULT>(t.images);
    // Claims the arrow keys, which a dialog would otherwise use to move between controls.
    case WM_GETDLGCODE:
        return DLGC_WANTARROWS | DLGC_WANTCHARS;
    // Paint fills the whole client area, so erasing it first would only flicker.
    case WM_ERASEBKGND:
        return 1;
    case WM_LBUTTONDOWN: {
        int i = HitTest(hwnd, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        if (i >= 0 && !(StyleOf(hwnd) & TCS_FOCUSNEVER))
            SetFocus(hwnd);
        if (i >= 0)
            ChangeTo(hwnd, i);
        return 0;
    }
    case WM_LBUTTONUP:
        Notify(hwnd, NM_CLICK);
        return 0;
    case WM_RBUTTONUP:
        Notify(hwnd, NM_RCLICK);
        return 0;
    case WM_KEYDOWN:
        if (wParam == VK_LEFT || wParam == VK_RIGHT) {
            NMHDR hdr{};
            Notify(hwnd, hdr, TCN_KEYDOWN);
            // The index is read after TCN_KEYDOWN, so a selection made by the handler is where the
            // step starts from.
            ChangeTo(hwnd, Tabs(hwnd).current + (wParam == VK_LEFT ? -1 : 1));
        }
        return 0;
    // The focus rectangle depends on the focus and the page frame on the client size, so each of
    // these needs a full repaint.
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
    case WM_SIZE:
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case WM_PAINT:
        Paint(hwnd);
        return 0;
    default:
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
}

} // namespace

void RegisterTabControl() { RegisterControlClass(WC_TABCONTROLW, &TabProc); }

} // namespace platform::ui::controls
