/*
 * Lays out a row of button windows beside one picture or caption and reports clicks on them.
 * Adding or removing a single button, changing the left part, toggling the help icon and resizing
 * all go through Arrange, which also places the rectangle that OnPaint draws into. The caption
 * height taken in OnInitDialog scales both pictures and caption text, so the window should exist
 * before either is set. Clicks come back to OnClicked, which finds the entry by window handle and
 * sends its action id to the controller.
 */
#include "ActionArea.h"

#include "ActionEventImpl.h"
#include "IApplicationView.h"
#include "IUIController.h"
#include "IconLibrary.h"
#include "UIHelpers.h"

#include <algorithm>

namespace {

// This is a stock object, so no caller has to delete it.
HFONT GuiFont()
{
    return static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

// Gives 0 by 0 for a null or unreadable bitmap.
SIZE BitmapSize(HBITMAP bitmap)
{
    BITMAP info{};
    if (!bitmap || !GetObjectW(bitmap, sizeof(info), &info))
        return SIZE{0, 0};
    return SIZE{info.bmWidth, info.bmHeight};
}

} // namespace

// The 1 sends the icon's messages to ALT_MSG_MAP(1), where OnHelpCursor handles them.
CActionArea::CActionArea() : m_helpIcon(L"Static", this, 1) {}

CActionArea::~CActionArea()
{
    // Destroying the dialog takes its child buttons along while their C++ objects still exist to
    // receive the last messages; the entries go afterwards.
    if (IsWindow())
        DestroyWindow();
    m_entries.clear();
    if (m_picture)
        DeleteObject(m_picture);
}

LRESULT CActionArea::OnInitDialog(UINT, WPARAM, LPARAM, BOOL&)
{
    RECT r{};
    GetWindowRect(&r);
    m_height = r.bottom - r.top;
    // Leaves 10 pixels above and 10 below: a bar 60 high gives 40, drawn from 10 to 50 because
    // Arrange puts the left part at (10, 10).
    m_captionHeight = m_height - 20;
    // SS_NOTIFY makes the static control report clicks. STN_CLICKED equals BN_CLICKED, so they
    // reach OnClicked like a button press.
    m_helpIcon.Create(m_hWnd, RECT{0, 0, 32, 32}, nullptr, WS_CHILD | WS_VISIBLE | WS_TABSTOP | SS_NOTIFY | SS_ICON);
    if (HICON icon = GetIconById(kHelpIconId))
        m_helpIcon.SendMessage(STM_SETICON, reinterpret_cast<WPARAM>(icon), 0);
    m_helpIcon.ShowWindow(SW_HIDE);
    return TRUE;
}

// The entry stays owned by m_entries, so the pointer ends with the action. Ids are unique because
// AddActionAt refuses a second one.
_ActionEntry* CActionArea::Find(LONG actionId) const
{
    for (const auto& e : m_entries)
        if (e->actionId == actionId)
            return e.get();
    return nullptr;
}

HWND CActionArea::GetActionWindow(LONG actionId) const
{
    const _ActionEntry* e = Find(actionId);
    return e ? e->hwnd : nullptr;
}

void CActionArea::EnableAction(LONG actionId, bool enable)
{
    if (_ActionEntry* e = Find(actionId))
        ::EnableWindow(e->hwnd, enable);
}

void CActionArea::EnableAll(bool enable)
{
    for (const auto& e : m_entries)
        ::EnableWindow(e->hwnd, enable);
}

bool CActionArea::AddAction(LONG actionId, const _bstr_t& caption, LONG alignment, bool autoWidth)
{
    int width = kButtonWidth;
    if (autoWidth && IsWindow()) {
        const int measured = GetTextWidth(m_hWnd, caption.length() ? caption : _bstr_t(L""), GuiFont()) + 10;
        // Text 120 wide gives a button of 130; text 60 wide gives 70, which is raised to
        // kButtonWidth, 100.
        width = std::max(width, measured);
    }
    return AddActionAt(actionId, caption, alignment, RECT{0, 0, width, kButtonHeight});
}

bool CActionArea::AddActionAt(LONG actionId, const _bstr_t& caption, LONG alignment, const RECT& rect)
{
    if (Find(actionId) || !IsWindow())
        return false;
    auto button = std::make_unique<CAtlButtonBase>();
    HWND hwnd = button->Create(m_hWnd, rect, nullptr, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_TABSTOP);
    if (!hwnd)
        return false;
    button->SetFont(GuiFont());
    button->SetWindowText(caption.length() ? static_cast<const wchar_t*>(caption) : L"");
    button->ShowWindow(SW_SHOW);
    // The order in this list is the order on screen within each alignment group.
    m_entries.push_back(std::make_unique<_ActionEntry>(hwnd, actionId, alignment, std::move(button)));
    Arrange();
    return true;
}

bool CActionArea::RemoveAction(LONG actionId)
{
    auto it = std::find_if(m_entries.begin(), m_entries.end(), [&](const auto& e) { return e->actionId == actionId; });
    if (it == m_entries.end())
        return false;
    // The window goes before its entry, so the button's destructor finds none left to destroy.
    if (::IsWindow((*it)->hwnd))
        ::DestroyWindow((*it)->hwnd);
    m_entries.erase(it);
    Arrange();
    return true;
}

void CActionArea::RemoveAll()
{
    for (const auto& e : m_entries)
        if (::IsWindow(e->hwnd))
            ::DestroyWindow(e->hwnd);
    // No Arrange follows, as it returns at once when there are no entries.
    m_entries.clear();
}

bool CActionArea::SetActionText(LONG actionId, const _bstr_t& caption)
{
    _ActionEntry* e = Find(actionId);
    // Only the text changes; a width that AddAction measured for the old caption stays.
    return e && ::SetWindowTextW(e->hwnd, caption.length() ? static_cast<const wchar_t*>(caption) : L"");
}

void CActionArea::ShowHelpButton(bool show)
{
    m_helpShown = show;
    if (m_helpIcon.IsWindow())
        m_helpIcon.ShowWindow(show ? SW_SHOW : SW_HIDE);
    Arrange();
}

bool CActionArea::SetImage(const _bstr_t& file)
{
    auto picture = file.length() ? static_cast<HBITMAP>(LoadImageW(nullptr, file, IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE | LR_CREATEDIBSECTION))
                                 : nullptr;
    // A file that can't be loaded leaves the current left part as it was.
    if (!picture)
        return false;
    SIZE size = BitmapSize(picture);
    if (m_captionHeight > 0 && size.cy > m_captionHeight) {
        // Both sides are divided by the same ratio to keep the proportions: 200 by 80 with a
        // caption height of 40 gives ratio 2 and a second load at 100 by 40. If that load fails,
        // the full-size picture is kept.
        const double ratio = static_cast<double>(size.cy) / m_captionHeight;
        HBITMAP scaled = static_cast<HBITMAP>(LoadImageW(nullptr, file, IMAGE_BITMAP, static_cast<int>(size.cx / ratio),
                                                         static_cast<int>(size.cy / ratio), LR_LOADFROMFILE | LR_CREATEDIBSECTION));
        if (scaled) {
            DeleteObject(picture);
            picture = scaled;
            size = BitmapSize(picture);
        }
    }
    if (m_picture)
        DeleteObject(m_picture);
    m_picture = picture;
    m_leftPart.right = m_leftPart.left + size.cx;
    m_leftPart.bottom = m_leftPart.top + size.cy;
    m_leftMode = 2;
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HGDIOBJ old = SelectObject(dc, m_picture);
    // The top left pixel names the background colour that TransparentBlt leaves out in OnPaint.
    m_transparent = GetPixel(dc, 0, 0);
    // A bitmap can be selected into only one DC at a time, so it must be released here before
    // OnPaint can select it.
    SelectObject(dc, old);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
    Arrange();
    if (IsWindow())
        Invalidate();
    return true;
}

bool CActionArea::SetText(const _bstr_t& caption, const LOGFONTW& font, COLORREF color)
{
    m_caption = caption;
    m_font = font;
    m_color = color;
    m_leftMode = 1;
    // Zero width tells Arrange to measure the new caption.
    m_leftPart.right = m_leftPart.left;
    m_leftPart.bottom = m_leftPart.top;
    Arrange();
    if (IsWindow())
        Invalidate();
    return true;
}

void CActionArea::Arrange()
{
    if (!IsWindow() || m_entries.empty())
        return;
    // Once measured, the width is reused on each later resize until SetText resets it.
    if (m_leftMode == 1 && m_leftPart.right == m_leftPart.left) {
        if (!m_caption.length()) {
            m_leftPart.bottom = m_leftPart.top + m_captionHeight;
        } else {
            LOGFONTW font = m_font;
            // OnPaint builds its font with the same height; if the two differed, the measured
            // width would no longer fit the drawn text.
            font.lfHeight = m_captionHeight;
            HFONT hfont = CreateFontIndirectW(&font);
            m_leftPart.right = m_leftPart.left + GetTextWidth(m_hWnd, m_caption, hfont) + 3;
            m_leftPart.bottom = m_leftPart.top + m_captionHeight;
            DeleteObject(hfont);
        }
    }
    // A left part 100 wide gives 113, so the first left button starts at 123, 13 pixels after the
    // part's right edge at 110.
    const int leftWidth = m_leftPart.right > m_leftPart.left ? m_leftPart.right - m_leftPart.left + 13 : 0;
    OffsetRect(&m_leftPart, 10 - m_leftPart.left, 10 - m_leftPart.top);
    RECT client{};
    GetClientRect(&client);
    // 14 is half of kButtonHeight, which centres the buttons vertically.
    const int top = client.bottom / 2 - 14;
    int x = client.right;
    if (m_helpShown) {
        RECT icon{};
        m_helpIcon.GetWindowRect(&icon);
        const int w = icon.right - icon.left, h = icon.bottom - icon.top;
        x -= w + 10;
        m_helpIcon.SetWindowPos(nullptr, x, client.bottom / 2 - h / 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    // Runs from last to first so that the group reads in the order it was added. With a client
    // width of 500, no help icon and two buttons 100 wide, the last lands at 390 and the first at
    // 280.
    for (auto it = m_entries.rbegin(); it != m_entries.rend(); ++it) {
        if ((*it)->alignment != kRight)
            continue;
        RECT r{};
        ::GetWindowRect((*it)->hwnd, &r);
        x -= (r.right - r.left) + 10;
        ::SetWindowPos((*it)->hwnd, nullptr, x, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    const int limit = std::max(0, x - 20);
    int position = leftWidth;
    // A button that would reach the limit is hidden but still moves the position on, so those
    // after it are hidden too. With limit 260, no left part and widths of 100, the first two end
    // at 110 and 220 and show; the third would end at 330. A wider window shows it again.
    for (const auto& e : m_entries) {
        if (e->alignment != kLeft)
            continue;
        RECT r{};
        ::GetWindowRect(e->hwnd, &r);
        const int width = r.right - r.left;
        position += 10;
        ::SetWindowPos(e->hwnd, nullptr, position, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        ::ShowWindow(e->hwnd, position + width < limit ? SW_SHOW : SW_HIDE);
        position += width;
    }
    for (const auto& e : m_entries)
        ::UpdateWindow(e->hwnd);
}

LRESULT CActionArea::OnPaint(UINT, WPARAM, LPARAM, BOOL&)
{
    PAINTSTRUCT ps{};
    // Needed even when there is nothing to draw, since BeginPaint validates the region and stops
    // WM_PAINT from repeating.
    HDC hdc = BeginPaint(m_hWnd, &ps);
    const RECT& part = m_leftPart;
    if (m_leftMode == 2 && m_picture) {
        const SIZE size = BitmapSize(m_picture);
        HDC from = CreateCompatibleDC(hdc);
        HGDIOBJ old = SelectObject(from, m_picture);
        SetStretchBltMode(hdc, HALFTONE);
        TransparentBlt(hdc, part.left, part.top, part.right - part.left, part.bottom - part.top, from, 0, 0, size.cx, size.cy, m_transparent);
        SelectObject(from, old);
        DeleteDC(from);
    } else if (m_leftMode == 1 && m_caption.length()) {
        LOGFONTW font = m_font;
        font.lfHeight = m_captionHeight;
        HFONT hfont = CreateFontIndirectW(&font);
        HGDIOBJ old = SelectObject(hdc, hfont);
        SetBkMode(hdc, TRANSPARENT);
        SetTextColor(hdc, m_color);
        RECT r = part;
        DrawTextW(hdc, m_caption, -1, &r, DT_SINGLELINE | DT_NOPREFIX);
        // A font still selected into a DC must not be deleted, so the old one goes back first.
        SelectObject(hdc, old);
        DeleteObject(hfont);
    }
    EndPaint(m_hWnd, &ps);
    return 0;
}

void CActionArea::RequestHelp(ULONG contextId)
{
    if (m_controller)
        NotifyHelpOfCurrentView(*m_controller, contextId);
}

LRESULT CActionArea::OnHelp(UINT, WPARAM, LPARAM lParam, BOOL&)
{
    const auto* info = reinterpret_cast<const HELPINFO*>(lParam);
    RequestHelp(info ? static_cast<ULONG>(info->dwContextId) : 0);
    return TRUE;
}

LRESULT CActionArea::OnClicked(WORD, WORD, HWND control, BOOL& handled)
{
    // The null check keeps a command without a control window from matching an icon that was never
    // created.
    if (control && control == m_helpIcon.m_hWnd) {
        RequestHelp(0);
        return 0;
    }
    for (const auto& e : m_entries) {
        if (e->hwnd != control)
            continue;
        if (m_controller) {
            CActionEventImpl event(e->actionId);
            m_controller->HandleEvent(event);
        }
        // Leaves the loop at once, because the handler may have changed m_entries and made its
        // iterators invalid.
        return 0;
    }
    handled = FALSE;
    return 0;
}

LRESULT CActionArea::OnHelpCursor(UINT, WPARAM, LPARAM, BOOL& handled)
{
    if (m_helpShown) {
        SetCursor(LoadCursorW(nullptr, IDC_HAND));
        // TRUE stops further processing, which would set the default cursor again.
        return TRUE;
    }
    handled = FALSE;
    return 0;
}
