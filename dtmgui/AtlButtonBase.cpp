#include "AtlButtonBase.h"

void CAtlButtonBase::SetDefaultStyle(bool isDefault)
{
    DWORD style = GetStyle() & 0xFFFF;
    style = isDefault ? (style | BS_DEFPUSHBUTTON) : (style & ~static_cast<DWORD>(BS_DEFPUSHBUTTON));
    SendMessage(BM_SETSTYLE, style, TRUE);
}

LRESULT CAtlButtonBase::OnSetFocus(UINT, WPARAM, LPARAM, BOOL& bHandled)
{
    SetDefaultStyle(true);
    bHandled = FALSE;
    return 0;
}

LRESULT CAtlButtonBase::OnKillFocus(UINT, WPARAM, LPARAM, BOOL& bHandled)
{
    SetDefaultStyle(false);
    bHandled = FALSE;
    return 0;
}

LRESULT CAtlButtonBase::OnKeyUp(UINT, WPARAM wParam, LPARAM, BOOL& bHandled)
{
    if (wParam != VK_RETURN) {
        bHandled = FALSE;
        return 0;
    }
    int id = GetDlgCtrlID();
    WORD commandId = id > 0xFFFF ? 0xFFFF : static_cast<WORD>(id);
    ::SendMessageW(GetParent(), WM_COMMAND, MAKEWPARAM(commandId, BN_CLICKED), reinterpret_cast<LPARAM>(m_hWnd));
    return 0;
}

LRESULT CAtlButtonBase::OnGetDlgCode(UINT, WPARAM, LPARAM, BOOL&)
{
    LRESULT code = DLGC_BUTTON;
    if (!(GetStyle() & BS_DEFPUSHBUTTON))
        code |= DLGC_UNDEFPUSHBUTTON;
    return code;
}
