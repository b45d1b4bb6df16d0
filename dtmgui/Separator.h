// The etched line of a caption: a shadow line over a highlight line across
// its window, on the button face.
#pragma once

#include "UIErrorReporter.h"

#include "platform/ui/atlui.h"

class CSeparator : public CWindowImpl<CSeparator, CWindow, CControlWinTraits> {
public:
    DECLARE_WND_SUPERCLASS(L"ZelSeparator", L"Static")

    BEGIN_GUARDED_MSG_MAP(CSeparator)
        MESSAGE_HANDLER(WM_PAINT, OnPaint)
        MESSAGE_HANDLER(WM_PRINTCLIENT, OnPrintClient)
    END_MSG_MAP()

    void DoPaint(HDC dc);

protected:
    LRESULT OnPaint(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    LRESULT OnPrintClient(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
};
