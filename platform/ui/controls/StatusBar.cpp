// "msctls_statusbar32": a bar along the bottom of its parent, divided into
// parts by their right edges (-1: to the end). Each part has a text, an
// icon and a tip (shown by the bar's own tooltip with SBARS_TOOLTIPS; a
// part without a tip shows its text as the tip when it is cut short). A
// click sends NM_CLICK (NM_RCLICK, NM_DBLCLK) with an NMMOUSE whose
// dwItemSpec is the part under the mouse.
#include "platform/ui/controls/ControlKit.h"

namespace platform::ui::controls {

namespace {

// PartRect lays the parts out with these values, and SB_GETBORDERS reports the same three in this
// order.
constexpr int kHorizontalBorder = 0, kVerticalBorder = 2, kSpacing = 2;

// right is an edge in client coordinates, not a width. flags holds the SBT_ drawing bits that came
// with the text.
struct Part {
    int right = -1;
    std::wstring text;
    std::wstring tip;
    HICON icon = nullptr;
    UINT flags = 0;
};

struct StatusState : WindowExtension {
    // There is at least one part at all times: the bar starts with one and SB_SETPARTS refuses a
    // count below 1. WM_SETTEXT relies on this when it writes to parts[0].
    std::vector<Part> parts = std::vector<Part>(1);
    // Kept apart from the parts, so their texts are still there when simple mode ends.
    Part simple;
    bool isSimple = false;
    int minHeight = 0;
    // Set while Realign resizes the bar, because the WM_SIZE this causes calls Realign again.
    bool aligning = false;
    HWND tooltip = nullptr;
    // The tooltip receives a pointer into this string, so it must outlive the handling of the
    // notification.
    std::wstring shownTip; // the text last handed to the tooltip
};

StatusState& Bar(HWND hwnd) { return StateOf<StatusState>(hwnd); }

int BarHeight(HWND hwnd)
{
    RECT insets{};
    {
        std::lock_guard<std::recursive_mutex> lock(UiMutex());
        insets = NonClientInsetsLocked(hwnd);
    }
    // The content is at least 16 high, enough for an icon. A line height of 13 gives 16 + 4 + 4 =
    // 24, a line height of 20 gives 28. The minimum height applies to the client area; the insets
    // come on top.
    return std::max(Bar(hwnd).minHeight, std::max(LineHeight(hwnd), 16) + 2 * kVerticalBorder + 4) + insets.top + insets.bottom;
}

// Walks the parts from the left, since each one starts where the one before it ended plus the
// spacing. Edges 100, 200 and -1 in a width of 300 give 0-100, 102-200 and 202-300. In simple mode
// the index is ignored and the whole bar is the answer; an index that matches no part gives an
// empty rectangle.
RECT PartRect(HWND hwnd, int index)
{
    auto& b = Bar(hwnd);
    RECT client{};
    GetClientRect(hwnd, &client);
    if (b.isSimple)
        return {kHorizontalBorder, kVerticalBorder, client.right - kHorizontalBorder, client.bottom - kVerticalBorder};
    int left = kHorizontalBorder;
    for (int i = 0; i < static_cast<int>(b.parts.size()); ++i) {
        int right = b.parts[static_cast<std::size_t>(i)].right;
        if (right < 0 || right > client.right)
            right = client.right - kHorizontalBorder;
        // Edges need not rise; a part whose edge lies left of its start gets width 0 instead of a
        // negative one.
        if (i == index)
            return {left, kVerticalBorder, std::max(left, right), client.bottom - kVerticalBorder};
        left = right + kSpacing;
    }
    return {};
}

int PartAt(HWND hwnd, POINT p)
{
    auto& b = Bar(hwnd);
    if (b.isSimple)
        return SB_SIMPLEID;
    for (int i = 0; i < static_cast<int>(b.parts.size()); ++i) {
        RECT r = PartRect(hwnd, i);
        // The gap to the right counts as part of this one: with an edge at 100, x = 101 still hits
        // it. Only x is tested, so the strips above and below a part count too.
        r.right += kSpacing;
        if (p.x >= r.left && p.x < r.right)
            return i;
    }
    return -1;
}

// The part number is in the low byte of wParam; the bits above it carry drawing flags in
// SB_SETTEXTW. A number past the last part gives null. The pointer holds only until SB_SETPARTS
// resizes the vector.
Part* PartOf(HWND hwnd, WPARAM wParam)
{
    auto& b = Bar(hwnd);
    int index = LOBYTE(LOWORD(static_cast<DWORD_PTR>(wParam)));
    if (index == SB_SIMPLEID)
        return &b.simple;
    return index < static_cast<int>(b.parts.size()) ? &b.parts[static_cast<std::size_t>(index)] : nullptr;
}

// The bar's tooltip gets one tool per part, asking the bar for the text.
void UpdateTools(HWND hwnd)
{
    auto& b = Bar(hwnd);
    if (!b.tooltip)
        return;
    // Old tools are removed from the front until none is left: enumerating index 0 fills in the
    // tool's id, which the delete needs. The tools are rebuilt whole because their rectangles
    // depend on the bar's width and the edges.
    while (SendMessageW(b.tooltip, TTM_GETTOOLCOUNT, 0, 0) > 0) {
        TTTOOLINFOW ti{sizeof(ti)};
        ti.hwnd = hwnd;
        SendMessageW(b.tooltip, TTM_ENUMTOOLSW, 0, reinterpret_cast<LPARAM>(&ti));
        SendMessageW(b.tooltip, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&ti));
    }
    for (int i = 0; i < static_cast<int>(b.parts.size()); ++i) {
        TTTOOLINFOW ti{sizeof(ti)};
        ti.hwnd = hwnd;
        // The id is the part's index and comes back as idFrom when the tooltip asks for the text.
        ti.uId = static_cast<UINT_PTR>(i);
        ti.rect = PartRect(hwnd, i);
        ti.lpszText = LPSTR_TEXTCALLBACKW;
        SendMessageW(b.tooltip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&ti));
    }
}

// Along the bottom of the parent, the parent's width, the bar's height.
void Align(WINDOWPOS& pos, HWND hwnd)
{
    // Runs inside WM_WINDOWPOSCHANGING and rewrites the request before it takes effect, so callers
    // need not know the bar's place or height.
    DWORD style = StyleOf(hwnd);
    HWND parent = GetParent(hwnd);
    if ((style & CCS_NORESIZE) || !parent)
        return;
    pos.cy = BarHeight(hwnd);
    // A request that carried SWP_NOSIZE would otherwise ignore the new height; the same goes for
    // SWP_NOMOVE below.
    pos.flags &= ~SWP_NOSIZE;
    if (style & CCS_NOPARENTALIGN)
        return;
    RECT client{};
    GetClientRect(parent, &client);
    pos.x = 0;
    // In a parent with a client area of 400 by 300, a bar 24 high goes to y = 276 with width 400.
    pos.y = client.bottom - pos.cy;
    pos.cx = client.right;
    pos.flags &= ~SWP_NOMOVE;
}

// Asks for the size the bar already has; the request exists to raise WM_WINDOWPOSCHANGING, where
// Align puts in the real place and size.
void Realign(HWND hwnd)
{
    auto& b = Bar(hwnd);
    if (b.aligning)
        return;
    b.aligning = true;
    RECT r{};
    GetWindowRect(hwnd, &r);
    SetWindowPos(hwnd, nullptr, 0, 0, r.right - r.left, r.bottom - r.top, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    Bar(hwnd).aligning = false;
}

// Inside a part's rectangle: where its icon and its text go.
RECT Inner(RECT r)
{
    InflateRect(&r, -2, -1);
    return r;
}
// Used both for drawing and for deciding on a tip, so the two agree on the room the text has. An
// icon takes 16 pixels plus a gap of 2.
RECT TextRect(const Part& part, RECT r)
{
    r = Inner(r);
    if (part.icon)
        r.left += 18;
    return r;
}

void DrawPart(HWND, HDC hdc, const Part& part, RECT r)
{
    // SBT_NOBORDERS wins over SBT_POPOUT when both are set.
    if (!(part.flags & SBT_NOBORDERS))
        DrawEdge(hdc, &r, (part.flags & SBT_POPOUT) ? BDR_RAISEDINNER : BDR_SUNKENOUTER, BF_RECT);
    if (part.icon) {
        const RECT inner = Inner(r);
        // In a part from y = 2 to 22 the inner rectangle is 3 to 21, and the icon starts at 4.
        int y = (inner.top + inner.bottom - 16) / 2;
        DrawIconEx(hdc, inner.left, y, part.icon, 16, 16, 0, nullptr, DI_NORMAL);
    }
    r = TextRect(part, r);
    SetTextColor(hdc, GetSysColor(COLOR_BTNTEXT));
    // DT_NOPREFIX shows an '&' as it is instead of underlining the next letter.
    DrawTextW(hdc, part.text.c_str(), -1, &r, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
}

// The tip of a part: its own, else its text when the part shows it cut
// short, so that a long message can still be read whole.
std::wstring TipOf(HWND hwnd, int index)
{
    // The index must name an existing part; the WM_NOTIFY handler checks it before calling.
    const Part& part = Bar(hwnd).parts[static_cast<std::size_t>(index)];
    if (!part.tip.empty() || part.text.empty())
        return part.tip;
    const RECT room = TextRect(part, PartRect(hwnd, index));
    HDC dc = GetDC(hwnd);
    // The text is measured in the bar's font; a fresh DC has another one selected, and its widths
    // would not match the drawing.
    SelectObject(dc, FontOf(hwnd));
    SIZE extent{};
    GetTextExtentPoint32W(dc, part.text.c_str(), static_cast<int>(part.text.size()), &extent);
    ReleaseDC(hwnd, dc);
    // A text that fits exactly is not cut, so it gets no tip.
    return extent.cx > room.right - room.left ? part.text : std::wstring();
}

void Paint(HWND hwnd)
{
    ControlPaint p(hwnd, WM_CTLCOLORBTN);
    FillRect(p.hdc, &p.client, GetSysColorBrush(COLOR_BTNFACE));
    auto& b = Bar(hwnd);
    if (b.isSimple) {
        DrawPart(hwnd, p.hdc, b.simple, PartRect(hwnd, SB_SIMPLEID));
        return;
    }
    for (int i = 0; i < static_cast<int>(b.parts.size()); ++i)
        DrawPart(hwnd, p.hdc, b.parts[static_cast<std::size_t>(i)], PartRect(hwnd, i));
}

LRESULT Click(HWND hwnd, UINT code, LPARAM lParam)
{
    NMMOUSE nm{};
    nm.pt = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    // In simple mode this is SB_SIMPLEID; a click beyond the last part is reported as -1.
    int part = PartAt(hwnd, nm.pt);
    nm.dwItemSpec = static_cast<DWORD_PTR>(part < 0 ? -1 : part);
    nm.dwHitInfo = 1; // HTCLIENT
    Notify(hwnd, nm.hdr, code);
    return 0;
}

LRESULT CALLBACK StatusProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_CREATE:
        if (StyleOf(hwnd) & SBARS_TOOLTIPS) {
            // The tooltip exists only if the style is set at creation. The code that uses it later
            // checks for a null handle first.
            Bar(hwnd).tooltip = CreateWindowExW(0, TOOLTIPS_CLASSW, L"", 0, 0, 0, 0, 0, hwnd, nullptr, nullptr, nullptr);
        }
        // The bar takes its final width before the tools are made, as their rectangles come from
        // it.
        Realign(hwnd);
        UpdateTools(hwnd);
        return 0;
    case WM_DESTROY:
        // The tooltip is owned by the bar and may already be gone, hence the check.
        if (IsWindow(Bar(hwnd).tooltip))
            DestroyWindow(Bar(hwnd).tooltip);
        return 0;
    case WM_WINDOWPOSCHANGING:
        if (auto* pos = reinterpret_cast<WINDOWPOS*>(lParam))
            Align(*pos, hwnd);
        return 0;
    case WM_SIZE:
        // The parent forwards its own size: follow it.
        Realign(hwnd);
        // Has to follow Realign, so that the tools are placed by the new width.
        UpdateTools(hwnd);
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case WM_ERASEBKGND:
        return 1;
    case WM_SETTEXT: {
        // The window text doubles as the text of the first part, also while the bar is in simple
        // mode.
        Bar(hwnd).parts[0].text = lParam ? reinterpret_cast<LPCWSTR>(lParam) : L"";
        DefWindowProcW(hwnd, msg, wParam, lParam);
        return TRUE;
    }
    case SB_SETPARTS: {
        auto* edges = reinterpret_cast<const int*>(lParam);
        int count = static_cast<int>(wParam);
        // Checked before anything changes, so a refused call leaves the old parts as they were.
        if (count <= 0 || count > 256 || !edges)
            return FALSE;
        auto& parts = Bar(hwnd).parts;
        // Parts that remain keep their text, tip and icon; added ones start blank, and those
        // beyond the new count are dropped.
        parts.resize(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i)
            parts[static_cast<std::size_t>(i)].right = edges[i];
        UpdateTools(hwnd);
        InvalidateRect(hwnd, nullptr, TRUE);
        return TRUE;
    }
    case SB_GETPARTS: {
        auto& parts = Bar(hwnd).parts;
        auto* edges = reinterpret_cast<int*>(lParam);
        // Copies at most wParam edges but answers the full count, so a caller can pass null first
        // to learn how many there are.
        for (std::size_t i = 0; edges && i < parts.size() && i < wParam; ++i)
            edges[i] = parts[i].right;
        return static_cast<LRESULT>(parts.size());
    }
    case SB_GETBORDERS: {
        if (auto* borders = reinterpret_cast<int*>(lParam)) {
            borders[0] = kHorizontalBorder;
            borders[1] = kVerticalBorder;
            borders[2] = kSpacing;
        }
        return TRUE;
    }
    case SB_SETMINHEIGHT:
        // Stored only; the bar takes the new height when it is next moved or resized.
        Bar(hwnd).minHeight = static_cast<int>(wParam);
        return 0;
    case SB_SIMPLE:
        Bar(hwnd).isSimple = wParam != 0;
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case SB_ISSIMPLE:
        return Bar(hwnd).isSimple ? TRUE : FALSE;
    case SB_GETRECT: {
        int index = static_cast<int>(wParam);
        auto* r = reinterpret_cast<RECT*>(lParam);
        // In simple mode the index is not checked, since the answer is the whole bar.
        if (!r || (index >= static_cast<int>(Bar(hwnd).parts.size()) && !Bar(hwnd).isSimple))
            return FALSE;
        *r = PartRect(hwnd, Bar(hwnd).isSimple ? SB_SIMPLEID : index);
        return TRUE;
    }
    case SB_SETTEXTW: {
        Part* part = PartOf(hwnd, wParam);
        if (!part)
            return FALSE;
        part->text = lParam ? reinterpret_cast<LPCWSTR>(lParam) : L"";
        // wParam 0x0201 means part 1 with flags 0x0200, SBT_POPOUT. The flags are replaced with
        // each text, so sending one without flags brings the sunken border back.
        part->flags = static_cast<UINT>(wParam) & 0xFF00;
        InvalidateRect(hwnd, nullptr, TRUE);
        return TRUE;
    }
    case SB_GETTEXTW:
    case SB_GETTEXTLENGTHW: {
        Part* part = PartOf(hwnd, wParam);
        if (!part)
            return 0;
        // The whole text and its terminating null are copied without a size from the caller, whose
        // buffer must be large enough; SB_GETTEXTLENGTHW tells the length beforehand.
        if (msg == SB_GETTEXTW && lParam)
            CopyText(part->text, reinterpret_cast<LPWSTR>(lParam), part->text.size() + 1);
        // Length in the low word, drawing flags in the high word.
        return MAKELONG(static_cast<WORD>(part->text.size()), static_cast<WORD>(part->flags));
    }
    case SB_SETICON:
    case SB_GETICON: {
        Part* part = PartOf(hwnd, wParam);
        if (!part)
            return 0;
        if (msg == SB_GETICON)
            return reinterpret_cast<LRESULT>(part->icon);
        // The bar keeps the handle but does not destroy it. A null handle removes the icon and
        // gives its room back to the text.
        part->icon = reinterpret_cast<HICON>(lParam);
        InvalidateRect(hwnd, nullptr, TRUE);
        return TRUE;
    }
    case SB_SETTIPTEXTW: {
        if (Part* part = PartOf(hwnd, wParam))
            part->tip = lParam ? reinterpret_cast<LPCWSTR>(lParam) : L"";
        return 0;
    }
    case SB_GETTIPTEXTW: {
        // Here wParam is split differently: the part in the low word, the size of the buffer in
        // the high word.
        Part* part = PartOf(hwnd, LOWORD(static_cast<DWORD_PTR>(wParam)));
        if (part)
            CopyText(part->tip, reinterpret_cast<LPWSTR>(lParam), HIWORD(static_cast<DWORD_PTR>(wParam)));
        return 0;
    }
    case WM_NOTIFY: {
        // The bar's tooltip asks for a part's tip.
        auto* hdr = reinterpret_cast<NMHDR*>(lParam);
        if (hdr && hdr->code == TTN_GETDISPINFOW && hdr->hwndFrom == Bar(hwnd).tooltip) {
            auto* info = reinterpret_cast<NMTTDISPINFOW*>(lParam);
            auto& b = Bar(hwnd);
            if (hdr->idFrom < b.parts.size()) {
                // The text is stored in the state first; a pointer into a temporary would dangle
                // once this handler returns.
                b.shownTip = TipOf(hwnd, static_cast<int>(hdr->idFrom));
                info->lpszText = const_cast<LPWSTR>(b.shownTip.c_str());
            }
        }
        return 0;
    }
    case WM_MOUSEMOVE:
        // The tools are added without TTF_SUBCLASS, so the tooltip learns of mouse movement over
        // the bar only through this relay.
        if (Bar(hwnd).tooltip) {
            MSG m{hwnd, msg, wParam, lParam, 0, {}};
            SendMessageW(Bar(hwnd).tooltip, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&m));
        }
        return 0;
    case WM_LBUTTONUP:
        return Click(hwnd, NM_CLICK, lParam);
    case WM_RBUTTONUP:
        return Click(hwnd, NM_RCLICK, lParam);
    case WM_LBUTTONDBLCLK:
        return Click(hwnd, NM_DBLCLK, lParam);
    case WM_PAINT:
        Paint(hwnd);
        return 0;
    default:
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
}

} // namespace

void RegisterStatusBar() { RegisterControlClass(STATUSCLASSNAMEW, &StatusProc); }

} // namespace platform::ui::controls
