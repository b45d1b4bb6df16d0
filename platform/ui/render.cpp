/*
 * Draws a window and its descendants on one cairo surface and hands the result out as PNG bytes,
 * pixels, a file or a list of shortened texts. RenderSurface is the shared path: it clears the
 * surface to white, walks the tree with PaintTree, then lays the owned popups on top. PaintTree
 * sets a paint target around each WM_PAINT, which tells the window where on the surface it draws.
 * UiMutex is held just long enough to copy state, not while messages are sent. DumpWindowTree
 * paints once to learn the cut texts, then walks the tree again to write its lines.
 */
#include "platform/ui/render.h"

#include "platform/base/files.h"
#include "platform/base/showntext.h"
#include "platform/ui/commctrl.h"
#include "platform/ui/paintstate.h"
#include "platform/ui/uistate.h"

#include <cstring>
#include <cwchar>
#include <vector>

namespace platform::ui {

namespace {

// Cairo may deliver the PNG in several pieces, so each is appended; a status other than success
// would make it stop writing.
cairo_status_t Collect(void* closure, const unsigned char* data, unsigned int length)
{
    static_cast<std::vector<unsigned char>*>(closure)->insert(static_cast<std::vector<unsigned char>*>(closure)->end(), data, data + length);
    return CAIRO_STATUS_SUCCESS;
}

// Clips by intersecting rectangles, so no cairo clip is needed: r from 0 to 10 with clip from 4 to
// 20 fills 4 to 10.
void Fill(cairo_surface_t* s, const RECT& r, const RECT& clip, COLORREF color)
{
    RECT visible{};
    if (!IntersectRect(&visible, &r, &clip))
        return;
    cairo_t* cr = cairo_create(s);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    SetSourceColor(cr, color);
    cairo_rectangle(cr, visible.left, visible.top, visible.right - visible.left, visible.bottom - visible.top);
    cairo_fill(cr);
    cairo_destroy(cr);
}

// Borders and scroll bars, drawn by the layer itself.
void PaintNonClient(cairo_surface_t* s, HWND hwnd, const RECT& window, const RECT& clip)
{
    RECT insets;
    {
        std::lock_guard<std::recursive_mutex> lock(UiMutex());
        insets = NonClientInsetsLocked(hwnd);
    }
    DWORD style = StyleOf(hwnd), ex = ExStyleOf(hwnd);
    RECT r = window;
    // Draws a ring one pixel wide, then shrinks r so that the next call draws just inside it: 0 to
    // 100 becomes 1 to 99. The bottom and right bars come last, so the top-right and bottom-left
    // corners take the second colour.
    auto frame = [&](COLORREF topLeft, COLORREF bottomRight) {
        Fill(s, {r.left, r.top, r.right, r.top + 1}, clip, topLeft);
        Fill(s, {r.left, r.top, r.left + 1, r.bottom}, clip, topLeft);
        Fill(s, {r.left, r.bottom - 1, r.right, r.bottom}, clip, bottomRight);
        Fill(s, {r.right - 1, r.top, r.right, r.bottom}, clip, bottomRight);
        InflateRect(&r, -1, -1);
    };
    // A window without WS_CHILD gets no border here. The order of the tests sets the nesting, with
    // WS_BORDER outermost and the two rings of WS_EX_CLIENTEDGE inside it.
    if (style & WS_CHILD) {
        if (style & WS_BORDER)
            frame(GetSysColor(COLOR_WINDOWFRAME), GetSysColor(COLOR_WINDOWFRAME));
        if (ex & WS_EX_CLIENTEDGE) {
            frame(GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNHIGHLIGHT));
            frame(GetSysColor(COLOR_3DDKSHADOW), GetSysColor(COLOR_3DLIGHT));
        }
        if (ex & WS_EX_STATICEDGE)
            frame(GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNHIGHLIGHT));
    }
    for (int bar = SB_HORZ; bar <= SB_VERT; ++bar) {
        RECT track{}, thumb{};
        if (!ScrollBarGeometry(hwnd, bar, window, track, thumb))
            continue;
        Fill(s, track, clip, GetSysColor(COLOR_SCROLLBAR));
        // With an empty thumb the bar shows its bare track.
        if (!IsRectEmpty(&thumb))
            Fill(s, thumb, clip, GetSysColor(COLOR_BTNSHADOW));
    }
}

// Here origin is the window's top-left corner and clip the area it may touch, both in surface
// coordinates. A window that has no state or lies wholly outside clip is left out together with
// its children.
void PaintTree(cairo_surface_t* s, HWND hwnd, POINT origin, const RECT& clip)
{
    RECT window{};
    RECT insets{};
    {
        std::lock_guard<std::recursive_mutex> lock(UiMutex());
        auto* st = StateLocked(hwnd);
        if (!st)
            return;
        // Only the size comes from the stored rectangle; the place comes from origin. A window
        // stored at 300 to 500 and painted at origin 0 covers 0 to 200.
        window = {origin.x, origin.y, origin.x + st->rect.right - st->rect.left, origin.y + st->rect.bottom - st->rect.top};
        insets = NonClientInsetsLocked(hwnd);
    }
    RECT windowClip{};
    if (!IntersectRect(&windowClip, &window, &clip))
        return;
    PaintNonClient(s, hwnd, window, windowClip);
    RECT client{window.left + insets.left, window.top + insets.top, window.right - insets.right, window.bottom - insets.bottom};
    RECT clientClip{};
    // With no client area in view there is no WM_PAINT, and the children, which are confined to
    // that area, are skipped too.
    if (!IntersectRect(&clientClip, &client, &windowClip))
        return;
    PaintTarget target{s, {client.left, client.top}, clientClip};
    SetPaintTarget(hwnd, &target);
    SendMessageW(hwnd, WM_PAINT, 0, 0);
    // The target is a local variable, so it is withdrawn before this call goes on to the children,
    // which get targets of their own.
    SetPaintTarget(hwnd, nullptr);
    // Siblings paint in z-order from the top, as the system hands out their
    // WM_PAINT: a control inside a group box made before it shows on top.
    // A popup among them (a dialog over the window it was made for) lies
    // above every child window: drawn after them, the topmost last.
    std::vector<HWND> children = ChildrenOf(hwnd);
    // Collected in reverse because the list runs from the top down: children A, P1, B, P2 with
    // popups P1 and P2 are painted as A, B, P2, P1, which leaves P1 uppermost.
    std::vector<HWND> popups;
    for (auto it = children.rbegin(); it != children.rend(); ++it)
        if (!(StyleOf(*it) & WS_CHILD))
            popups.push_back(*it);
    std::erase_if(children, [](HWND child) { return !(StyleOf(child) & WS_CHILD); });
    children.insert(children.end(), popups.begin(), popups.end());
    for (HWND child : children) {
        // Painting runs window procedures, which can destroy or hide a sibling, so every handle in
        // the copied list is checked just before its turn.
        if (!IsWindow(child) || !(StyleOf(child) & WS_VISIBLE))
            continue;
        RECT r{};
        {
            std::lock_guard<std::recursive_mutex> lock(UiMutex());
            auto* st = StateLocked(child);
            if (!st)
                continue;
            r = st->rect;
        }
        // The child's rectangle counts from the parent's client corner: a child at 5,5 in a client
        // area at 12,30 is painted at 17,35.
        PaintTree(s, child, {client.left + r.left, client.top + r.top}, clientClip);
    }
}

// Popups of the picture's top-level window (an open drop-down list, a
// tip) lie above everything else: drawn last, bottom first, where they are
// on the screen.
void PaintOwnedPopups(cairo_surface_t* s, HWND hwnd, const RECT& screen)
{
    HWND root = GetAncestor(hwnd, GA_ROOT);
    std::vector<HWND> tops;
    {
        std::lock_guard<std::recursive_mutex> lock(UiMutex());
        // Works on a copy of the list, so the lock is free again while the popups paint.
        tops = TopLevelWindowsLocked();
    }
    RECT area{0, 0, screen.right - screen.left, screen.bottom - screen.top};
    for (auto it = tops.rbegin(); it != tops.rend(); ++it) {
        HWND popup = *it;
        // Takes visible windows owned directly by the root; a popup owned by another popup is not
        // drawn by this loop.
        if (popup == root || !IsWindowVisible(popup) || GetWindow(popup, GW_OWNER) != root)
            continue;
        RECT r{};
        GetWindowRect(popup, &r);
        // Screen positions become surface positions: a popup at 340,220 over a picture whose
        // corner is at 300,200 lands at 40,20. What reaches beyond the picture is clipped away.
        PaintTree(s, popup, {r.left - screen.left, r.top - screen.top}, area);
    }
}

std::wstring Flags(HWND hwnd)
{
    std::wstring flags;
    auto add = [&](const wchar_t* f) { flags += (flags.empty() ? L"" : L",") + std::wstring(f); };
    if (!IsWindowEnabled(hwnd))
        add(L"disabled");
    if (GetFocus() == hwnd)
        add(L"focus");
    // Asked by what the window answers, so that a class built on a
    // control's class is shown the same.
    UINT code = static_cast<UINT>(SendMessageW(hwnd, WM_GETDLGCODE, 0, 0));
    if (code & DLGC_BUTTON) {
        // The button type is a number in the low style bits, not a set of flags, so it is masked
        // out and compared whole.
        DWORD type = StyleOf(hwnd) & BS_TYPEMASK;
        if (SendMessageW(hwnd, BM_GETCHECK, 0, 0) == BST_CHECKED)
            add(L"checked");
        if (type == BS_DEFPUSHBUTTON)
            add(L"default");
    }
    if ((code & DLGC_HASSETSEL) && (StyleOf(hwnd) & ES_READONLY))
        add(L"readonly");
    return flags;
}

// The cut texts noted on this thread while the renderer looks for them.
thread_local std::vector<CutText>* t_cuts = nullptr;

// The text of the tooltip a user sees over a point of a window: the first
// tip window with a tool there.
std::wstring TipAt(HWND hwnd, POINT client)
{
    std::vector<HWND> tops;
    {
        std::lock_guard<std::recursive_mutex> lock(UiMutex());
        tops = TopLevelWindowsLocked();
    }
    // The first tip window that reports a tool at the point ends the search, even if its text
    // turns out empty.
    for (HWND tip : tops) {
        auto w = FindWindowObject(tip);
        if (!w || w->ClassName() != TOOLTIPS_CLASSW)
            continue;
        // Has the member order of TTHITTESTINFOW, which TTM_HITTESTW reads and fills in;
        // reordering the members would break the message.
        struct {
            HWND hwnd;
            POINT pt;
            TTTOOLINFOW ti;
        } hit{hwnd, client, {}};
        hit.ti.cbSize = sizeof(hit.ti);
        if (!SendMessageW(tip, TTM_HITTESTW, 0, reinterpret_cast<LPARAM>(&hit)))
            continue;
        // The buffer holds 4096 characters with the terminator, and its size goes along as the
        // message's wParam. The string is then cut at the first zero.
        std::wstring text(4096, L'\0');
        hit.ti.lpszText = text.data();
        SendMessageW(tip, TTM_GETTEXTW, text.size(), reinterpret_cast<LPARAM>(&hit.ti));
        text.resize(std::wcslen(text.c_str()));
        return text;
    }
    return {};
}

void DumpTree(HWND hwnd, int depth, const std::vector<CutText>& cuts, std::wstring& out)
{
    // A hidden window ends the walk here, so nothing below it is listed either.
    if (!IsWindowVisible(hwnd))
        return;
    auto w = FindWindowObject(hwnd);
    RECT r{};
    {
        std::lock_guard<std::recursive_mutex> lock(UiMutex());
        auto* st = StateLocked(hwnd);
        if (!st || !w)
            return;
        r = st->rect;
    }
    // The extra character is room for the terminator; the next line then trims the string to the
    // count actually copied.
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(hwnd)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(hwnd, text.data(), static_cast<int>(text.size()))));
    // A password field never shows its text, whatever class is built on it.
    if (SendMessageW(hwnd, EM_GETPASSWORDCHAR, 0, 0) != 0 || ((StyleOf(hwnd) & ES_PASSWORD) && (SendMessageW(hwnd, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL)))
        text.assign(text.size(), L'*');
    // At depth 1, a Button with id 5 and a rectangle from 10,20 to 110,44 starts its line as "
    // Button #5 (10,20 100x24)".
    out += std::wstring(static_cast<std::size_t>(depth) * 2, L' ') + w->ClassName() + L" #" + std::to_wstring(GetDlgCtrlID(hwnd)) + L" (" +
           std::to_wstring(r.left) + L"," + std::to_wstring(r.top) + L" " + std::to_wstring(r.right - r.left) + L"x" +
           std::to_wstring(r.bottom - r.top) + L")";
    std::wstring flags = Flags(hwnd);
    if (!flags.empty())
        out += L" " + flags;
    // One line a window: a line feed in its text does not split it.
    out += L" \"" + platform::ShownText(text) + L"\"\n";
    // The tip need only contain the whole text: "Save draft" counts as shown by a tip reading
    // "Save draft (Ctrl+S)".
    for (const CutText& cut : cuts)
        if (cut.window == hwnd)
            out += std::wstring(static_cast<std::size_t>(depth + 1) * 2, L' ') + L"cut " +
                   (cut.tip.find(cut.text) != std::wstring::npos ? L"tip " : L"") + L"\"" + platform::ShownText(cut.text) + L"\"\n";
    for (HWND child : ChildrenOf(hwnd))
        DumpTree(child, depth + 1, cuts, out);
}

} // namespace

namespace {

// The window's picture on a new surface (the caller destroys it); null when
// it is not a window.
cairo_surface_t* RenderSurface(HWND hwnd)
{
    RECT r{};
    // Doubles as the test for a valid window handle.
    if (!GetWindowRect(hwnd, &r))
        return nullptr;
    // A window of zero width or height still gets a surface of at least one pixel each way.
    int w = std::max(1, static_cast<int>(r.right - r.left)), h = std::max(1, static_cast<int>(r.bottom - r.top));
    cairo_surface_t* s = NewSurface(w, h);
    cairo_t* cr = cairo_create(s);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_destroy(cr);
    // The window is drawn at 0,0 wherever it stands on the screen; r is needed again below to
    // place the popups relative to it.
    PaintTree(s, hwnd, {0, 0}, {0, 0, w, h});
    PaintOwnedPopups(s, hwnd, r);
    // Finishes pending drawing, which cairo requires before the pixel data is read directly.
    cairo_surface_flush(s);
    return s;
}

} // namespace

std::vector<unsigned char> RenderWindowPng(HWND hwnd)
{
    cairo_surface_t* s = RenderSurface(hwnd);
    if (!s)
        return {};
    std::vector<unsigned char> png;
    cairo_surface_write_to_png_stream(s, &Collect, &png);
    cairo_surface_destroy(s);
    return png;
}

std::vector<std::uint32_t> RenderWindowPixels(HWND hwnd, int& width, int& height)
{
    // Cleared first so that the early return reports 0 by 0.
    width = height = 0;
    cairo_surface_t* s = RenderSurface(hwnd);
    if (!s)
        return {};
    width = cairo_image_surface_get_width(s);
    height = cairo_image_surface_get_height(s);
    const int stride = cairo_image_surface_get_stride(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    // Surface rows start stride bytes apart, which need not be width * 4, so each row is copied
    // alone and the padding dropped. At width 3, row 2 goes to pixels[6].
    for (int y = 0; y < height; ++y)
        std::memcpy(&pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width)], data + static_cast<std::ptrdiff_t>(y) * stride,
                    static_cast<std::size_t>(width) * 4);
    cairo_surface_destroy(s);
    return pixels;
}

std::uint64_t InvalidationCount() { return platform::WindowChanges(); }

bool RenderWindowToFile(HWND hwnd, const std::string& path)
{
    auto png = RenderWindowPng(hwnd);
    // No picture means no write, so a file already at path keeps its contents.
    if (png.empty())
        return false;
    return platform::WriteWholeFile(path, png.data(), png.size());
}

std::vector<CutText> FindCutTexts(HWND hwnd)
{
    std::vector<CutText> cuts;
    // The previous collector is put back after painting, so a nested call made by a window
    // procedure on this thread does not lose the outer call's list.
    std::vector<CutText>* outer = t_cuts;
    t_cuts = &cuts;
    cairo_surface_t* s = RenderSurface(hwnd);
    t_cuts = outer;
    if (s)
        cairo_surface_destroy(s);
    // Tips are looked up after painting, at the middle of each cut text: a rectangle from 10,4 to
    // 50,20 is probed at 30,12.
    for (CutText& cut : cuts)
        cut.tip = TipAt(cut.window, {(cut.rect.left + cut.rect.right) / 2, (cut.rect.top + cut.rect.bottom) / 2});
    return cuts;
}

// Does nothing unless FindCutTexts is painting on this thread. The tip is left empty here and
// filled in by FindCutTexts afterwards.
void NoteCutText(HWND hwnd, const RECT& where, const std::wstring& text)
{
    if (t_cuts)
        t_cuts->push_back({hwnd, where, text, {}});
}

std::wstring DumpWindowTree(HWND hwnd)
{
    std::wstring out;
    DumpTree(hwnd, 0, FindCutTexts(hwnd), out);
    return out;
}

} // namespace platform::ui
