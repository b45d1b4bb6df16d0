// A labelled one-line edit field with status icon and unit: validated while
// the user types, committed on Return or when the field loses the focus.
#pragma once

#include "FdtControlBase.h"
#include "IValidator.h"
#include "UIErrorReporter.h"

#include "platform/ui/atlui.h"
#include "platform/ui/wtl/EditCommands.h"

class CFdtTextControl : public CWindowImpl<CFdtTextControl, CWindow, CControlWinTraits>,
                        public CFdtControlBase,
                        public CEditCommands<CFdtTextControl> {
public:
    DECLARE_WND_SUPERCLASS(L"ZelFdtTextEdit", L"Edit")

    CFdtTextControl(ULONG controlId, IApplicationView* view, IUIController* controller, bool enableIconTooltip, bool showDataSetIcon);
    ~CFdtTextControl() override;

    BEGIN_GUARDED_MSG_MAP(CFdtTextControl)
        CHAIN_MSG_MAP_ALT(CEditCommands<CFdtTextControl>, 1)
        MESSAGE_HANDLER(WM_KEYUP, OnKeyUp)
        MESSAGE_HANDLER(WM_KILLFOCUS, OnKillFocus)
        REFLECTED_COMMAND_CODE_HANDLER(EN_CHANGE, OnChange)
        DEFAULT_REFLECTION_HANDLER()
    END_MSG_MAP()

    void Create() override;
    void DestroyControl() override;
    void SetLabel(const _bstr_t& label) override;
    _bstr_t GetControlType() override { return L"FdtTextControl"; }
    void Update(IXMLDOMNode* controlData) override;
    void UpdateReadOnlyState() override;

    void SetUnit(const _bstr_t& unit);
    // Deletes the current validator and keeps the given one (may be null).
    void SetValidator(IValidator* validator);
    // Negative lengths are ignored; a longer text is cut, the caret put at
    // its end.
    void SetStringLength(int length);
    int GetStringLength() const { return m_stringLength; }
    void SetAutoWidth(bool autoWidth) { m_autoWidth = autoWidth; }
    void SetPasswordMode();
    bool IsPassword() const { return IsWindow() && (GetStyle() & ES_PASSWORD); }
    void Show(bool visible);
    // Validates the current text; the message of a failure is kept.
    bool IsValid();
    void UpdateStatusDisplay();
    // Modified as the DTM says (the user's typing does not count).
    bool IsModified() const { return m_modified; }
    _bstr_t GetValidationMessage() const { return m_validationMessage; }
    // Hands a text the user changed to the controller.
    void Commit();

protected:
    std::vector<HWND> BoundingWindows() override { return {m_labelWindow, m_statusIconWindow, m_hWnd, m_unitWindow}; }
    LRESULT OnKeyUp(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    LRESULT OnKillFocus(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    LRESULT OnChange(WORD code, WORD id, HWND control, BOOL& bHandled);

private:
    IValidator* m_validator = nullptr;
    _bstr_t m_validationMessage;
    bool m_autoWidth = false;
    int m_stringLength = -1;
};
