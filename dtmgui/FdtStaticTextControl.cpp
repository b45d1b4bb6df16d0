/*
 * Shows a text in a static window and fits the window's height to it. SetLabel does nothing until
 * Create has made the window, and Update leaves the old text when the data has no label attribute.
 * The font belongs to the control and is reused if Create runs again.
 */
#include "FdtStaticTextControl.h"

#include "UIHelpers.h"

#include <algorithm>

CFdtStaticTextControl::CFdtStaticTextControl(ULONG controlId, IApplicationView* view, IUIController* controller)
    : CFdtControlBase(controlId, view, controller, false, false)
{
    m_fieldWidth = 400;
    m_fieldHeight = 20;
}

CFdtStaticTextControl::~CFdtStaticTextControl()
{
    // The window goes before the font it uses.
    DestroyControl();
    if (m_font)
        ::DeleteObject(m_font);
}

void CFdtStaticTextControl::Create()
{
    RECT r{0, 0, m_fieldWidth, m_fieldHeight};
    CWindowImpl::Create(ViewWindow(), r, L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, m_controlId);
    if (!m_font) {
        LOGFONTW font{};
        ::GetObjectW(::GetStockObject(DEFAULT_GUI_FONT), sizeof(font), &font);
        m_font = ::CreateFontIndirectW(&font);
    }
    if (IsWindow())
        SetFont(m_font, FALSE);
}

void CFdtStaticTextControl::DestroyControl()
{
    if (IsWindow())
        DestroyWindow();
}

void CFdtStaticTextControl::SetLabel(const _bstr_t& label)
{
    if (!IsWindow())
        return;
    // Measured with the view's own font: the text's extent decides how
    // many lines of the window's width it takes.
    HDC dc = ::GetDC(ViewWindow());
    SIZE extent{0, 0};
    const wchar_t* text = label;
    ::GetTextExtentPoint32W(dc, text ? text : L"", static_cast<int>(label.length()), &extent);
    ::ReleaseDC(ViewWindow(), dc);
    RECT r;
    GetWindowRect(&r);
    int width = r.right - r.left;
    // The added 1 rounds up: an extent of 950 in a width of 400 gives 3.375, so 3 lines, and an
    // empty text still counts as one.
    int lines = width > 0 ? static_cast<int>(static_cast<double>(extent.cx) / width + 1.0) : 1;
    SetWindowTextOf(m_hWnd, label);
    // GetWindowRect gave screen coordinates, but MoveWindow expects those of the parent's client
    // area.
    POINT topLeft{r.left, r.top};
    ::ScreenToClient(GetParent(), &topLeft);
    MoveWindow(topLeft.x, topLeft.y, width, std::max<int>(m_fieldHeight, extent.cy * lines), TRUE);
}

void CFdtStaticTextControl::Update(IXMLDOMNode* node)
{
    if (node && node->selectSingleNode(L"./@label"))
        SetLabel(GetXPathText(node, L"./@label", L""));
}
