// The push-button window of the action area and of the button field: it
// shows itself as the default button while it has the focus, and releasing
// Return on it clicks it through its parent.
#pragma once

#include "UIErrorReporter.h"

#include "platform/ui/atlui.h"

class CAtlButtonBase : public CWindowImpl<CAtlButtonBase, CWindow, CControlWinTraits> {
public:
    DECLARE_WND_SUPERCLASS(L"ZelAtlButton", L"Button")

    BEGIN_GUARDED_MSG_MAP(CAtlButtonBase)
        MESSAGE_HANDLER(WM_SETFOCUS, OnSetFocus)
        MESSAGE_HANDLER(WM_KILLFOCUS, OnKillFocus)
        MESSAGE_HANDLER(WM_KEYUP, OnKeyUp)
        MESSAGE_HANDLER(WM_GETDLGCODE, OnGetDlgCode)
        DEFAULT_REFLECTION_HANDLER()
    END_MSG_MAP()

protected:
    LRESULT OnSetFocus(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    LRESULT OnKillFocus(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    LRESULT OnKeyUp(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    LRESULT OnGetDlgCode(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);

private:
    void SetDefaultStyle(bool isDefault);
};
