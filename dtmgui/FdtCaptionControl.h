// A bold heading with an etched line that runs from after its text to the
// right edge of the arranged page.
#pragma once

#include "FdtControlBase.h"
#include "Separator.h"

class CFdtCaptionControl : public CWindowImpl<CFdtCaptionControl, CWindow, CControlWinTraits>, public CFdtControlBase {
public:
    DECLARE_WND_SUPERCLASS(L"ZelFdtCaption", L"Static")

    CFdtCaptionControl(ULONG controlId, IApplicationView* view, IUIController* controller);
    ~CFdtCaptionControl() override;

    BEGIN_GUARDED_MSG_MAP(CFdtCaptionControl)
    END_MSG_MAP()

    void Create() override;
    void DestroyControl() override;
    void SetLabel(const _bstr_t& label) override;
    _bstr_t GetControlType() override { return L"FdtCaptionControl"; }
    void Update(IXMLDOMNode* controlData) override;
    void UpdateReadOnlyState() override {}
    void SetLayoutWidth(int width) override;
    void MoveTo(int x, int y) override;

    HWND GetSeparatorWindow() const { return m_separator.m_hWnd; }
    // Places the separator after the text, widening the caption to the
    // layout width when it is narrower.
    void LayoutSeparator();

protected:
    std::vector<HWND> BoundingWindows() override { return {m_hWnd}; }

private:
    HFONT m_boldFont = nullptr;
    CSeparator m_separator;
};
