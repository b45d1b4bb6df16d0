// The push button of the control (the action bar's buttons and the button
// field control): drawn as the default button while it has the focus, and
// a released Return key on it clicks it.
#pragma once

#include "platform/ui/atlui.h"

class CAtlButtonBase : public CWindowImpl<CAtlButtonBase> {
public:
    DECLARE_WND_SUPERCLASS(L"ZelAtlButton", L"Button")

    BEGIN_MSG_MAP(CAtlButtonBase)
        MESSAGE_HANDLER(WM_SETFOCUS, OnSetFocus)
        MESSAGE_HANDLER(WM_KILLFOCUS, OnKillFocus)
        MESSAGE_HANDLER(WM_GETDLGCODE, OnGetDlgCode)
        MESSAGE_HANDLER(WM_KEYUP, OnKeyUp)
        DEFAULT_REFLECTION_HANDLER()
    END_MSG_MAP()

    virtual ~CAtlButtonBase();

private:
    LRESULT OnSetFocus(UINT, WPARAM, LPARAM, BOOL& handled);
    LRESULT OnKillFocus(UINT, WPARAM, LPARAM, BOOL& handled);
    LRESULT OnGetDlgCode(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnKeyUp(UINT, WPARAM wParam, LPARAM, BOOL& handled);
};
