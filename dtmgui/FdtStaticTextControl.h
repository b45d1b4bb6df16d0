// A read-only text that wraps and grows in height with its text.
#pragma once

#include "FdtControlBase.h"
#include "UIErrorReporter.h"

#include "platform/ui/atlui.h"

class CFdtStaticTextControl : public CWindowImpl<CFdtStaticTextControl, CWindow, CControlWinTraits>, public CFdtControlBase {
public:
    DECLARE_WND_SUPERCLASS(L"ZelFdtStaticText", L"Static")

    CFdtStaticTextControl(ULONG controlId, IApplicationView* view, IUIController* controller);
    ~CFdtStaticTextControl() override;

    BEGIN_GUARDED_MSG_MAP(CFdtStaticTextControl)
    END_MSG_MAP()

    void Create() override;
    void DestroyControl() override;
    // Sets the text and grows the window to the lines it takes.
    void SetLabel(const _bstr_t& label) override;
    _bstr_t GetControlType() override { return L"FdtStaticTextControl"; }
    void Update(IXMLDOMNode* controlData) override;
    void UpdateReadOnlyState() override {}

protected:
    std::vector<HWND> BoundingWindows() override { return {m_hWnd}; }

private:
    HFONT m_font = nullptr;
};
