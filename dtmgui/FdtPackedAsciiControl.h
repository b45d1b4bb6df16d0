// A text field restricted to the packed-ASCII character set: space, digits,
// upper-case letters and the punctuation of codes 0x20 to 0x5F; lower-case
// letters typed or pasted become upper case.
#pragma once

#include "FdtTextControl.h"

#include <array>

class CFdtPackedAsciiControl : public CFdtTextControl {
public:
    CFdtPackedAsciiControl(ULONG controlId, IApplicationView* view, IUIController* controller, bool enableIconTooltip,
                           bool showDataSetIcon);

    BEGIN_GUARDED_MSG_MAP(CFdtPackedAsciiControl)
        MESSAGE_HANDLER(WM_CHAR, OnChar)
        MESSAGE_HANDLER(WM_PASTE, OnPaste)
        CHAIN_MSG_MAP(CFdtTextControl)
    END_MSG_MAP()

    void Create() override;
    _bstr_t GetControlType() override { return L"FdtPackedAsciiControl"; }

    // Whether the character may be typed or pasted.
    bool IsAllowed(wchar_t c) const { return c >= 0 && c < 128 && m_allowed[static_cast<std::size_t>(c)]; }

protected:
    LRESULT OnChar(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    LRESULT OnPaste(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);

private:
    std::array<bool, 128> m_allowed{};
};
