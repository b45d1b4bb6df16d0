// A push button on a page: a click raises an action event with its action
// id and its tag.
#pragma once

#include "AtlButtonBase.h"
#include "FdtControlBase.h"
#include "UIErrorReporter.h"

class CFdtButtonControl : public CAtlButtonBase, public CFdtControlBase {
public:
    CFdtButtonControl(ULONG controlId, IApplicationView* view, IUIController* controller);
    ~CFdtButtonControl() override;

    BEGIN_GUARDED_MSG_MAP(CFdtButtonControl)
        REFLECTED_COMMAND_CODE_HANDLER(BN_CLICKED, OnClicked)
        CHAIN_MSG_MAP(CAtlButtonBase)
    END_MSG_MAP()

    void Create() override;
    void DestroyControl() override;
    void SetLabel(const _bstr_t& label) override;
    _bstr_t GetControlType() override { return L"FdtButtonControl"; }
    // Tooltip, enabled and label; nothing else is read.
    void Update(IXMLDOMNode* controlData) override;
    void UpdateReadOnlyState() override;

    void SetActionId(LONG actionId) { m_actionId = actionId; }
    LONG GetActionId() const { return m_actionId; }

protected:
    std::vector<HWND> BoundingWindows() override { return {m_hWnd}; }
    LRESULT OnClicked(WORD code, WORD id, HWND control, BOOL& bHandled);

private:
    LONG m_actionId = -1;
};
