// An IPv4 address field: its value is the dotted decimal text, committed
// with a text event on Return in a field or when the focus leaves the
// control after a change; moving between its four fields commits nothing.
#pragma once

#include "FdtControlBase.h"
#include "UIErrorReporter.h"

#include "platform/ui/atlui.h"
#include "platform/ui/commctrl.h"

class CFdtIPAddressControl : public CWindowImpl<CFdtIPAddressControl, CWindow, CControlWinTraits>, public CFdtControlBase {
public:
    DECLARE_WND_SUPERCLASS(L"ZelFdtIPAddress", L"SysIPAddress32")

    CFdtIPAddressControl(ULONG controlId, IApplicationView* view, IUIController* controller, bool enableIconTooltip,
                         bool showDataSetIcon);
    ~CFdtIPAddressControl() override;

    BEGIN_GUARDED_MSG_MAP(CFdtIPAddressControl)
        COMMAND_CODE_HANDLER(EN_KILLFOCUS, OnFieldKillFocus)
        DEFAULT_REFLECTION_HANDLER()
    ALT_MSG_MAP(1)
        MESSAGE_HANDLER(WM_KEYUP, OnFieldKeyUp)
        MESSAGE_HANDLER(WM_PASTE, OnFieldPaste)
    ALT_MSG_MAP(2)
        MESSAGE_HANDLER(WM_KEYUP, OnFieldKeyUp)
        MESSAGE_HANDLER(WM_PASTE, OnFieldPaste)
    ALT_MSG_MAP(3)
        MESSAGE_HANDLER(WM_KEYUP, OnFieldKeyUp)
        MESSAGE_HANDLER(WM_PASTE, OnFieldPaste)
    ALT_MSG_MAP(4)
        MESSAGE_HANDLER(WM_KEYUP, OnFieldKeyUp)
        MESSAGE_HANDLER(WM_PASTE, OnFieldPaste)
    END_MSG_MAP()

    void Create() override;
    void DestroyControl() override;
    void SetLabel(const _bstr_t& label) override;
    _bstr_t GetControlType() override { return L"FdtIPAddressControl"; }
    void Update(IXMLDOMNode* controlData) override;
    void UpdateReadOnlyState() override;

    // The address as four decimal numbers joined by "."; empty fields are 0.
    _bstr_t GetText();
    // Four parts of 0 to 255, else the address 0.0.0.0.
    void SetText(const _bstr_t& text);
    _bstr_t GetCommittedValue() const { return m_committedValue; }
    void SetVisible(bool visible);
    void UpdateStatusIcon() { ShowStatus(false, L""); }
    // Raises the text event with the address.
    void Commit();
    HWND GetField(int index) const { return index >= 0 && index < 4 ? m_fields[index]->m_hWnd : nullptr; }

protected:
    std::vector<HWND> BoundingWindows() override { return {m_labelWindow, m_statusIconWindow, m_hWnd}; }
    LRESULT OnFieldKillFocus(WORD code, WORD id, HWND control, BOOL& bHandled);
    LRESULT OnFieldKeyUp(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    LRESULT OnFieldPaste(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);

private:
    CContainedWindow m_field1{L"Edit", this, 1};
    CContainedWindow m_field2{L"Edit", this, 2};
    CContainedWindow m_field3{L"Edit", this, 3};
    CContainedWindow m_field4{L"Edit", this, 4};
    CContainedWindow* m_fields[4] = {&m_field1, &m_field2, &m_field3, &m_field4};
    _bstr_t m_committedValue;
    // The address the committed value shows as: leaving the control commits
    // only when the fields differ from it, so a value that is no address
    // (shown as 0.0.0.0) is not overwritten without an edit.
    _bstr_t m_shownValue;
};
