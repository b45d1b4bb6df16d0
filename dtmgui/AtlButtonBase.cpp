/*
 * Ties the default-button style to the keyboard focus and turns a released Return key into a click
 * command for the parent.
 */
#include "AtlButtonBase.h"

CAtlButtonBase::~CAtlButtonBase()
{
    if (IsWindow())
        DestroyWindow();
}

LRESULT CAtlButtonBase::OnSetFocus(UINT, WPARAM, LPARAM, BOOL& handled)
{
    // The button styles sit in the low word of the window style.
    SendMessage(BM_SETSTYLE, (GetStyle() & 0xFFFF) | BS_DEFPUSHBUTTON, TRUE);
    handled = FALSE;
    return 0;
}

LRESULT CAtlButtonBase::OnKillFocus(UINT, WPARAM, LPARAM, BOOL& handled)
{
    SendMessage(BM_SETSTYLE, (GetStyle() & 0xFFFF) & ~static_cast<DWORD>(BS_DEFPUSHBUTTON), TRUE);
    handled = FALSE;
    return 0;
}

LRESULT CAtlButtonBase::OnGetDlgCode(UINT, WPARAM, LPARAM, BOOL&)
{
    LRESULT code = DLGC_BUTTON;
    if (!(GetStyle() & BS_DEFPUSHBUTTON))
        code |= DLGC_UNDEFPUSHBUTTON;
    return code;
}

LRESULT CAtlButtonBase::OnKeyUp(UINT, WPARAM wParam, LPARAM, BOOL& handled)
{
    if (wParam != VK_RETURN) {
        handled = FALSE;
        return 0;
    }
    const int id = GetDlgCtrlID();
    // An id that does not fit 16 bits is sent as 0xFFFF; the receiver can still tell the button by
    // the handle in lParam.
    const WORD command = id > 0xFFFF || id < 0 ? 0xFFFF : static_cast<WORD>(id);
    ::SendMessageW(GetParent(), WM_COMMAND, MAKEWPARAM(command, BN_CLICKED), reinterpret_cast<LPARAM>(m_hWnd));
    return 0;
}
