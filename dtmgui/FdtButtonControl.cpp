/*
 * Wraps a native push button as a page control: Update sets its tooltip, label and enabled state
 * from XML, and a click goes out through the base's RaiseEvent.
 */
#include "FdtButtonControl.h"

#include "ActionEventImpl.h"
#include "UIHelpers.h"

CFdtButtonControl::CFdtButtonControl(ULONG controlId, IApplicationView* view, IUIController* controller)
    : CFdtControlBase(controlId, view, controller, false, false)
{
    m_fieldWidth = 150;
    m_fieldHeight = 28;
}

CFdtButtonControl::~CFdtButtonControl() { DestroyControl(); }

void CFdtButtonControl::Create()
{
    RECT r{0, 0, m_fieldWidth, m_fieldHeight};
    CAtlButtonBase::Create(ViewWindow(), r, L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_TABSTOP | BS_PUSHBUTTON, 0, m_controlId);
    if (IsWindow())
        SetFont(GuiFont(), FALSE);
}

void CFdtButtonControl::DestroyControl()
{
    // An attached button's window is left alone; only one that is not attached is destroyed here.
    if (!m_attached && IsWindow())
        DestroyWindow();
}

void CFdtButtonControl::SetLabel(const _bstr_t& label) { SetWindowTextOf(m_hWnd, label); }

void CFdtButtonControl::Update(IXMLDOMNode* node)
{
    ApplyTooltip(node, m_hWnd);
    m_enabled = ReadBool(node, L"./@enabled", true);
    // Without a label attribute the present caption stays, while an empty attribute clears it.
    if (node->selectSingleNode(L"./@label"))
        SetLabel(GetXPathText(node, L"./@label", L""));
    // Comes after m_enabled is read, because IsEditable uses it.
    UpdateReadOnlyState();
}

void CFdtButtonControl::UpdateReadOnlyState()
{
    if (IsWindow())
        EnableWindow(IsEditable());
}

LRESULT CFdtButtonControl::OnClicked(WORD, WORD, HWND, BOOL&)
{
    CActionEventImpl event(m_actionId);
    if (m_controller) {
        event.SetText(m_tag);
        RaiseEvent(event);
    }
    return 0;
}
