/*
 * Runs a dialog band with two static child windows for bitmaps and three text lines found by
 * control id. Every setter of a picture, logo or background ends in Place, which owns the bitmap
 * it is given, and the text setters end in SetLine. Both finish in Arrange, which computes all
 * positions from the stored bitmap sizes, the measured text widths and the extra view.
 * OnInitDialog has to run before that, as it creates the child windows, the brush and the height
 * limit.
 */
#include "IdentificationArea.h"

#include "IApplicationView.h"
#include "IUIController.h"
#include "UIHelpers.h"

#include "platform/base/modules.h"
#include "platform/ui/shell.h"

#include <algorithm>

namespace {

constexpr int kLineIds[3] = {controltemplates::kLine1, controltemplates::kLine2, controltemplates::kLine3};

// An empty name gives null, and Place then clears the slot.
HBITMAP LoadBitmapFile(const _bstr_t& file)
{
    if (!file.length())
        return nullptr;
    return static_cast<HBITMAP>(LoadImageW(nullptr, file, IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE | LR_CREATEDIBSECTION));
}

HBITMAP LoadBitmapResource(UINT id)
{
    return static_cast<HBITMAP>(LoadImageW(platform::ThisModuleInstance(), MAKEINTRESOURCEW(id), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
}

// A copy of the bitmap at the size given (halftone stretching).
HBITMAP Scaled(HBITMAP source, int cx, int cy)
{
    BITMAP info{};
    if (!source || !GetObjectW(source, sizeof(info), &info))
        return nullptr;
    HDC screen = GetDC(nullptr);
    HDC from = CreateCompatibleDC(screen);
    HDC to = CreateCompatibleDC(screen);
    HBITMAP copy = CreateCompatibleBitmap(screen, cx, cy);
    HGDIOBJ oldFrom = SelectObject(from, source);
    HGDIOBJ oldTo = SelectObject(to, copy);
    SetStretchBltMode(to, HALFTONE);
    StretchBlt(to, 0, 0, cx, cy, from, 0, 0, info.bmWidth, info.bmHeight, SRCCOPY);
    // Both bitmaps are selected out before the contexts go, because a bitmap can be selected into
    // only one context at a time and the copy is handed on to the caller.
    SelectObject(from, oldFrom);
    SelectObject(to, oldTo);
    DeleteDC(from);
    DeleteDC(to);
    ReleaseDC(nullptr, screen);
    return copy;
}

} // namespace

// The 1 selects the alternate message map, so WM_SETCURSOR of these two windows reaches
// OnPictureCursor.
CIdentificationArea::CIdentificationArea() : m_picture(L"Static", this, 1), m_logo(L"Static", this, 1) {}

CIdentificationArea::~CIdentificationArea()
{
    // The window goes first, so that its child controls no longer show the bitmaps and the brush
    // when these are deleted.
    if (IsWindow())
        DestroyWindow();
    delete m_extraView;
    for (HBITMAP b : {m_pictureBitmap, m_logoBitmap, m_backgroundBitmap})
        if (b)
            DeleteObject(b);
    if (m_brush)
        DeleteObject(m_brush);
}

LRESULT CIdentificationArea::OnInitDialog(UINT, WPARAM, LPARAM, BOOL&)
{
    // SS_NOTIFY makes the static controls report clicks; without it OnPictureClicked would never
    // be called for them.
    const DWORD style = WS_CHILD | WS_VISIBLE | SS_NOTIFY | SS_BITMAP;
    m_picture.Create(m_hWnd, RECT{0, 0, 0, 0}, L"DEVICEPICTURE", style);
    m_logo.Create(m_hWnd, RECT{0, 0, 0, 0}, L"COMPANYLOGO", style);
    // SS_NOPREFIX shows an ampersand in the text as it is instead of underlining the next
    // character.
    for (int id : kLineIds)
        if (HWND line = GetDlgItem(id))
            SetWindowLongPtrW(line, GWL_STYLE, GetWindowLongPtrW(line, GWL_STYLE) | SS_NOPREFIX);
    RECT r{};
    GetWindowRect(&r);
    m_height = r.bottom - r.top;
    // Leaves 10 pixels above and below a picture, which Arrange puts at y = 10. A band 80 high
    // allows bitmaps up to 60.
    m_heightLimit = m_height - 20;
    m_brush = CreateSolidBrush(kBackground);
    Arrange();
    return TRUE;
}

SIZE CIdentificationArea::SizeOf(HBITMAP bitmap)
{
    BITMAP info{};
    if (!bitmap || !GetObjectW(bitmap, sizeof(info), &info))
        return SIZE{0, 0};
    return SIZE{info.bmWidth, info.bmHeight};
}

// Consumes its argument: it answers either the same handle or a smaller copy after deleting the
// original. With a limit of 60, a 200 x 120 bitmap has ratio 2 and becomes 100 x 60. While the
// limit is still 0, nothing is scaled.
HBITMAP CIdentificationArea::Limit(HBITMAP bitmap) const
{
    const SIZE size = SizeOf(bitmap);
    if (!bitmap || m_heightLimit <= 0 || size.cy <= m_heightLimit)
        return bitmap;
    // Both sides divided by the ratio of the height to the limit, truncated.
    const double ratio = static_cast<double>(size.cy) / m_heightLimit;
    HBITMAP smaller = Scaled(bitmap, static_cast<int>(size.cx / ratio), static_cast<int>(size.cy / ratio));
    DeleteObject(bitmap);
    return smaller;
}

// A null bitmap empties the slot and shrinks the window to 0 x 0. The background passes no window,
// because OnEraseBackground paints it from the slot.
void CIdentificationArea::Place(HBITMAP& slot, CContainedWindow* window, HBITMAP bitmap)
{
    bitmap = Limit(bitmap);
    if (slot)
        DeleteObject(slot);
    slot = bitmap;
    if (window && window->IsWindow()) {
        window->SendMessage(STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bitmap));
        const SIZE size = SizeOf(bitmap);
        window->SetWindowPos(nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    Arrange();
}

// Place deletes what it holds, so a bitmap that stays the caller's must be duplicated first.
HBITMAP CIdentificationArea::CopyOf(HBITMAP bitmap)
{
    const SIZE size = SizeOf(bitmap);
    return bitmap ? Scaled(bitmap, size.cx, size.cy) : nullptr;
}

void CIdentificationArea::SetPicture(HBITMAP bitmap)
{
    Place(m_pictureBitmap, &m_picture, CopyOf(bitmap));
}

void CIdentificationArea::LoadPicture(UINT resourceId)
{
    Place(m_pictureBitmap, &m_picture, LoadBitmapResource(resourceId));
}

void CIdentificationArea::LoadPictureFile(const _bstr_t& file)
{
    Place(m_pictureBitmap, &m_picture, LoadBitmapFile(file));
}

void CIdentificationArea::SetLogo(HBITMAP bitmap)
{
    Place(m_logoBitmap, &m_logo, CopyOf(bitmap));
}

void CIdentificationArea::LoadLogo(UINT resourceId)
{
    Place(m_logoBitmap, &m_logo, LoadBitmapResource(resourceId));
}

void CIdentificationArea::LoadLogoFile(const _bstr_t& file)
{
    Place(m_logoBitmap, &m_logo, LoadBitmapFile(file));
}

void CIdentificationArea::SetBackgroundFile(const _bstr_t& file)
{
    Place(m_backgroundBitmap, nullptr, LoadBitmapFile(file));
}

// The line is 0 to 2, an index into both kLineIds and m_textWidths. The width is measured in the
// control's own font, since Arrange compares it with the room left beside the extra view. Text set
// before the window exists is dropped.
void CIdentificationArea::SetLine(int line, const _bstr_t& text)
{
    if (!IsWindow())
        return;
    HWND window = GetDlgItem(kLineIds[line]);
    ::SetWindowTextW(window, text.length() ? static_cast<const wchar_t*>(text) : L"");
    m_textWidths[line] = GetTextWidth(window, text.length() ? text : _bstr_t(L""), reinterpret_cast<HFONT>(::SendMessageW(window, WM_GETFONT, 0, 0)));
    Arrange();
}

std::wstring CIdentificationArea::LineText(int line) const
{
    if (!IsWindow())
        return L"";
    // Longer text is cut to 1023 characters plus the terminating null.
    wchar_t text[1024] = {};
    ::GetWindowTextW(GetDlgItem(kLineIds[line]), text, 1024);
    return text;
}

// Takes ownership of the view and deletes the one held before; null just removes it.
void CIdentificationArea::SetExtraWindow(IApplicationView* view)
{
    delete m_extraView;
    m_extraView = view;
    if (m_extraView)
        m_extraView->Activate();
    m_extraShown = m_extraView != nullptr;
    Arrange();
}

// The flag is a wish only: Arrange, called last, hides the view again when the text needs its
// room.
void CIdentificationArea::ShowExtraWindow(bool show)
{
    m_extraShown = show;
    if (m_extraView && ::IsWindow(m_extraView->GetWindow()))
        ::ShowWindow(m_extraView->GetWindow(), show ? SW_SHOW : SW_HIDE);
    Arrange();
}

void CIdentificationArea::OnUpdateUI(LONG kind, const _bstr_t& text)
{
    if (m_extraView)
        m_extraView->OnUpdateUI(kind, text);
}

void CIdentificationArea::Arrange()
{
    // Setters and WM_SIZE may call this before OnInitDialog has made the child windows.
    if (!IsWindow() || !m_picture.IsWindow())
        return;
    RECT client{};
    GetClientRect(&client);
    const SIZE logo = SizeOf(m_logoBitmap), picture = SizeOf(m_pictureBitmap);
    m_logo.SetWindowPos(nullptr, client.right - logo.cx - 10, 10, logo.cx, logo.cy, SWP_NOZORDER | SWP_NOACTIVATE);
    m_picture.SetWindowPos(nullptr, 10, 10, picture.cx, picture.cy, SWP_NOZORDER | SWP_NOACTIVATE);
    const int columnX = picture.cx + 20;
    // The 40 is four gaps of 10: left edge, picture to text, text to logo, right edge. With a
    // client width of 600, a picture of 80 and a logo of 100, the text starts at 100 and is 380
    // wide, ending 10 before the logo at 490.
    int columnWidth = client.right - logo.cx - picture.cx - 40;
    HWND extra = m_extraView ? m_extraView->GetWindow() : nullptr;
    if (::IsWindow(extra) && m_extraShown) {
        RECT r{};
        ::GetWindowRect(extra, &r);
        const int width = r.right - r.left;
        ::MoveWindow(extra, client.right - width - logo.cx - 20, 0, width, client.bottom, TRUE);
        columnWidth -= width;
        const int widest = *std::max_element(std::begin(m_textWidths), std::end(m_textWidths));
        // The text takes precedence over the extra view. Continuing the example, a view 150 wide
        // leaves 230 for the text: a widest line of 228 keeps the view, while 229 hides it and
        // gives the 150 back.
        if (widest + 1 >= columnWidth) {
            ::ShowWindow(extra, SW_HIDE);
            columnWidth += width;
        } else {
            ::ShowWindow(extra, SW_SHOW);
        }
    }
    RECT line{};
    ::GetWindowRect(GetDlgItem(kLineIds[0]), &line);
    const int h = line.bottom - line.top;
    // Lines are 4 pixels apart; a height of 16 gives tops of 10, 30 and 50.
    const int ys[3] = {10, h + 14, 2 * h + 18};
    // The width can turn negative in a narrow band, hence the clamp to 0.
    for (int i = 0; i < 3; ++i)
        ::MoveWindow(GetDlgItem(kLineIds[i]), columnX, ys[i], std::max(0, columnWidth), h, TRUE);
    Invalidate();
}

LRESULT CIdentificationArea::OnEraseBackground(UINT, WPARAM wParam, LPARAM, BOOL&)
{
    auto hdc = reinterpret_cast<HDC>(wParam);
    RECT client{};
    GetClientRect(&client);
    FillRect(hdc, &client, m_brush);
    if (m_backgroundBitmap) {
        const SIZE size = SizeOf(m_backgroundBitmap);
        HDC from = CreateCompatibleDC(hdc);
        HGDIOBJ old = SelectObject(from, m_backgroundBitmap);
        SetStretchBltMode(hdc, HALFTONE);
        StretchBlt(hdc, 0, 0, client.right, client.bottom, from, 0, 0, size.cx, size.cy, SRCCOPY);
        SelectObject(from, old);
        DeleteDC(from);
    }
    // Nonzero tells Windows that the background is already erased.
    return 1;
}

// Windows paints the static control's background with the returned brush, which stays owned by
// this object and must outlive the window.
LRESULT CIdentificationArea::OnControlColor(UINT, WPARAM wParam, LPARAM, BOOL&)
{
    SetBkMode(reinterpret_cast<HDC>(wParam), TRANSPARENT);
    return reinterpret_cast<LRESULT>(m_brush);
}

LRESULT CIdentificationArea::OnPictureClicked(WORD, WORD, HWND control, BOOL& handled)
{
    const _bstr_t* link = control == m_logo.m_hWnd ? &m_logoLink : control == m_picture.m_hWnd ? &m_pictureLink : nullptr;
    // A click from any other control is left unhandled so that it can be processed elsewhere.
    if (!link) {
        handled = FALSE;
        return 0;
    }
    if (link->length() && m_controller && m_controller->IsPrivateDialogEnabled())
        ShellExecuteW(nullptr, L"open", *link, nullptr, nullptr, SW_SHOWNORMAL); // a failure is swallowed
    return 0;
}

LRESULT CIdentificationArea::OnPictureCursor(UINT, WPARAM wParam, LPARAM, BOOL& handled)
{
    const auto window = reinterpret_cast<HWND>(wParam);
    const _bstr_t& link = window == m_logo.m_hWnd ? m_logoLink : m_pictureLink;
    if (link.length()) {
        SetCursor(LoadCursorW(nullptr, IDC_HAND));
        return TRUE;
    }
    // Without a link, the static control's default handling chooses the cursor.
    handled = FALSE;
    return 0;
}
