/*
 * Drives a native tab control whose pages are separate sibling windows placed inside the tab
 * frame. A tab's index is also the index into m_pages, and m_currentIndex and m_currentPageWindow
 * name the one page that is enabled and shown. A click goes through SelectPage and then to the
 * handler, while a move or resize goes straight to PositionPage. Both paths take the free area
 * from GetPageRect, which works it out from tab size, row count and style.
 */
#include "TabbedControl.h"

#include "platform/ui/wingdi.h"

CTabbedControl::~CTabbedControl()
{
    for (IApplicationView* page : m_pages)
        delete page;
    for (HFONT font : {m_horizontalFont, m_font90, m_font270})
        if (font)
            DeleteObject(font);
}

LRESULT CTabbedControl::OnCreate(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL&)
{
    // The native control has to set itself up before it can take the font below.
    LRESULT result = DefWindowProc(uMsg, wParam, lParam);
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof(metrics);
    SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0);
    LOGFONTW font = metrics.lfMessageFont;
    m_horizontalFont = CreateFontIndirectW(&font);
    // Font angles count in tenths of a degree, counterclockwise: 900 makes the text of tabs on the
    // left read upwards, 2700 makes it read downwards on the right.
    font.lfEscapement = font.lfOrientation = 900;
    m_font90 = CreateFontIndirectW(&font);
    font.lfEscapement = font.lfOrientation = 2700;
    m_font270 = CreateFontIndirectW(&font);
    const DWORD style = GetStyle();
    HFONT used = m_horizontalFont;
    if (style & TCS_VERTICAL)
        used = (style & TCS_RIGHT) ? m_font270 : m_font90;
    SetFont(used, FALSE);
    return result;
}

LRESULT CTabbedControl::OnPositionChanged(UINT, WPARAM, LPARAM, BOOL& handled)
{
    // Left unhandled so that the native control still sees the message and gets its WM_SIZE from
    // it. The page is a sibling and would not follow by itself.
    handled = FALSE;
    PositionPage();
    return 0;
}

LRESULT CTabbedControl::OnSelectionChanged(int, LPNMHDR, BOOL&)
{
    IApplicationView* old = GetCurrentPage();
    // The native control has already moved its selection when TCN_SELCHANGE arrives, so the old
    // page is read before this call and the new one after it.
    SelectPage(static_cast<int>(SendMessage(TCM_GETCURSEL, 0, 0)));
    IApplicationView* now = GetCurrentPage();
    // The handler may let the DTM change the pages; the page is looked up
    // again afterwards.
    if (m_handler)
        m_handler->OnTabChanged(now, old);
    if (::IsWindow(m_currentPageWindow))
        ::InvalidateRect(m_currentPageWindow, nullptr, TRUE);
    PositionPage();
    return 0;
}

bool CTabbedControl::AddPage(const _bstr_t& caption, IApplicationView* page)
{
    if (!page)
        return false;
    HWND window = page->GetWindow();
    if (::IsWindow(window)) {
        ::EnableWindow(window, FALSE);
        ::ShowWindow(window, SW_HIDE);
    }
    // From here on the control owns the page, even if the insertion below fails and false is
    // returned.
    m_pages.push_back(page);
    std::wstring text = caption.length() ? static_cast<const wchar_t*>(caption) : L"";
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    item.pszText = text.data();
    const int count = static_cast<int>(SendMessage(TCM_GETITEMCOUNT, 0, 0));
    const bool inserted = SendMessage(TCM_INSERTITEMW, static_cast<WPARAM>(count), reinterpret_cast<LPARAM>(&item)) >= 0;
    if (inserted && m_pages.size() == 1)
        SelectPage(0);
    return inserted;
}

IApplicationView* CTabbedControl::GetCurrentPage() const
{
    if (m_currentIndex < 0 || m_currentIndex >= static_cast<int>(m_pages.size()))
        return nullptr;
    return m_pages[static_cast<std::size_t>(m_currentIndex)];
}

void CTabbedControl::SelectPage(int index)
{
    if (index < 0 || index >= static_cast<int>(m_pages.size()) || index == m_currentIndex)
        return;
    // Taken before the old page is disabled and hidden, because that can move the focus away.
    HWND focus = ::GetFocus();
    bool focusInside = false;
    if (::IsWindow(m_currentPageWindow)) {
        focusInside = focus && (focus == m_currentPageWindow || ::IsChild(m_currentPageWindow, focus));
        ::EnableWindow(m_currentPageWindow, FALSE);
        ::ShowWindow(m_currentPageWindow, SW_HIDE);
    }
    m_currentIndex = index;
    m_currentPageWindow = m_pages[static_cast<std::size_t>(index)]->GetWindow();
    // A click has set the selection already; a call from code has not. TCM_SETCURSEL raises no
    // TCN_SELCHANGE, so the handler is not told of such a change.
    if (IsWindow() && SendMessage(TCM_GETCURSEL, 0, 0) != index)
        SendMessage(TCM_SETCURSEL, static_cast<WPARAM>(index), 0);
    if (::IsWindow(m_currentPageWindow)) {
        ::EnableWindow(m_currentPageWindow, TRUE);
        ::ShowWindow(m_currentPageWindow, SW_SHOW);
    }
    if (focusInside) {
        HWND first = ::IsWindow(m_currentPageWindow) ? ::GetNextDlgTabItem(m_currentPageWindow, nullptr, FALSE) : nullptr;
        ::SetFocus(first ? first : m_hWnd);
    }
    PositionPage();
}

RECT CTabbedControl::GetPageRect()
{
    RECT r{};
    if (!IsWindow())
        return r;
    GetClientRect(&r);
    if (r.right - r.left <= 0 || r.bottom - r.top <= 0)
        return r;
    RECT tab{};
    SendMessage(TCM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&tab));
    const int rows = static_cast<int>(SendMessage(TCM_GETROWCOUNT, 0, 0));
    // With one row of tabs 20 high the band is 20 * 1 + 5 = 25, so a client area of 200 x 100 with
    // tabs on top gives the page 3, 25, 197, 97 before mapping.
    const int bandHeight = static_cast<int>(tab.bottom - tab.top) * rows + kTabBandExtra;
    const int bandWidth = static_cast<int>(tab.right - tab.left) * rows + kTabBandExtra;
    const DWORD style = GetStyle();
    RECT page{r.left + kInnerMargin, r.top + kInnerMargin, r.right - kInnerMargin, r.bottom - kInnerMargin};
    // TCS_RIGHT and TCS_BOTTOM are the same bit, so the vertical style has to be tested first to
    // tell them apart.
    if (style & TCS_VERTICAL) {
        if (style & TCS_RIGHT)
            page.right = r.right - bandWidth;
        else
            page.left = r.left + bandWidth;
    } else if (style & TCS_BOTTOM) {
        page.bottom = r.bottom - bandHeight;
    } else {
        page.top = r.top + bandHeight;
    }
    // The pages are the tab control's siblings.
    MapWindowPoints(GetParent(), reinterpret_cast<POINT*>(&page), 2);
    return page;
}

void CTabbedControl::PositionPage()
{
    if (!IsWindow() || !::IsWindow(m_currentPageWindow))
        return;
    const RECT r = GetPageRect();
    ::SetWindowPos(m_currentPageWindow, m_hWnd, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_SHOWWINDOW);
    ::InvalidateRect(m_currentPageWindow, nullptr, TRUE);
}
