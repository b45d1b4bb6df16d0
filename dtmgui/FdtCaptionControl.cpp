/*
 * Shows a bold heading and draws a line in the space to the right of its text. A new label, layout
 * width or position each runs LayoutSeparator, which builds the line anew from the present text
 * and m_layoutWidth.
 */
#include "FdtCaptionControl.h"

#include "UIHelpers.h"

CFdtCaptionControl::CFdtCaptionControl(ULONG controlId, IApplicationView* view, IUIController* controller)
    : CFdtControlBase(controlId, view, controller, false, false)
{
    m_fieldWidth = 400;
    m_fieldHeight = 20;
}

CFdtCaptionControl::~CFdtCaptionControl()
{
    DestroyControl();
    // Deleted after the window is gone, since a window does not own the font it was given and
    // would still draw with it.
    if (m_boldFont)
        ::DeleteObject(m_boldFont);
}

void CFdtCaptionControl::Create()
{
    RECT r{0, 0, m_fieldWidth, m_fieldHeight};
    CWindowImpl::Create(ViewWindow(), r, L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | SS_ENDELLIPSIS, 0, m_controlId);
    if (!m_boldFont) {
        LOGFONTW font{};
        ::GetObjectW(GuiFont(), sizeof(font), &font);
        font.lfWeight = FW_BOLD;
        m_boldFont = ::CreateFontIndirectW(&font);
    }
    if (IsWindow())
        SetFont(m_boldFont, FALSE);
}

void CFdtCaptionControl::DestroyControl()
{
    if (m_separator.IsWindow())
        m_separator.DestroyWindow();
    if (IsWindow())
        DestroyWindow();
}

void CFdtCaptionControl::SetLabel(const _bstr_t& label)
{
    SetWindowTextOf(m_hWnd, label);
    LayoutSeparator();
}

void CFdtCaptionControl::Update(IXMLDOMNode* node)
{
    ApplyLabel(node, m_hWnd);
    LayoutSeparator();
}

void CFdtCaptionControl::SetLayoutWidth(int width)
{
    m_layoutWidth = width;
    LayoutSeparator();
}

void CFdtCaptionControl::MoveTo(int x, int y)
{
    CFdtControlBase::MoveTo(x, y);
    LayoutSeparator();
}

void CFdtCaptionControl::LayoutSeparator()
{
    if (m_separator.IsWindow())
        m_separator.DestroyWindow();
    if (!IsWindow())
        return;
    RECT client;
    GetClientRect(&client);
    std::wstring text = WindowString(m_hWnd);
    // The trailing space is measured too and leaves a gap between text and line.
    if (!text.empty())
        text += L' ';
    int textWidth = GetTextWidth(m_hWnd, text.c_str(), m_boldFont);
    // With a text width of 120 and a layout width of 400 the line runs from 120 to 400. The layout
    // width starts at 0, so no line appears until one is set.
    if (m_layoutWidth > textWidth) {
        RECT line{textWidth, 0, m_layoutWidth, client.bottom - client.top};
        m_separator.Create(m_hWnd, line, L"", WS_CHILD | WS_VISIBLE);
    }
    if (client.right - client.left < m_layoutWidth) {
        RECT r;
        GetWindowRect(&r);
        POINT topLeft{r.left, r.top};
        ::ScreenToClient(GetParent(), &topLeft);
        MoveWindow(topLeft.x, topLeft.y, m_layoutWidth, r.bottom - r.top, TRUE);
    }
}
