// A drop-down list of choices: the DTM selects an entry by its tag, the
// user's pick raises a combo-box event with the chosen entry.
#pragma once

#include "ChoiceCollection.h"
#include "FdtControlBase.h"
#include "UIErrorReporter.h"

#include "platform/ui/atlui.h"
#include "platform/ui/commctrl.h"

class CFdtComboBoxControl : public CWindowImpl<CFdtComboBoxControl, CWindow, CControlWinTraits>, public CFdtControlBase {
public:
    DECLARE_WND_SUPERCLASS(L"ZelFdtComboBox", L"ComboBox")

    CFdtComboBoxControl(ULONG controlId, IApplicationView* view, IUIController* controller, bool enableIconTooltip,
                        bool showDataSetIcon);
    ~CFdtComboBoxControl() override;

    BEGIN_GUARDED_MSG_MAP(CFdtComboBoxControl)
        MESSAGE_HANDLER(WM_KEYDOWN, OnStepInput)
        MESSAGE_HANDLER(WM_CHAR, OnStepInput)
        MESSAGE_HANDLER(WM_MOUSEWHEEL, OnStepInput)
        REFLECTED_COMMAND_CODE_HANDLER(CBN_SELCHANGE, OnSelChange)
        REFLECTED_COMMAND_CODE_HANDLER(CBN_DROPDOWN, OnDropDown)
        DEFAULT_REFLECTION_HANDLER()
    END_MSG_MAP()

    void Create() override;
    void DestroyControl() override;
    void SetLabel(const _bstr_t& label) override;
    _bstr_t GetControlType() override { return L"FdtComboBoxControl"; }
    void Update(IXMLDOMNode* controlData) override;
    void UpdateReadOnlyState() override;

    void SetUnit(const _bstr_t& unit) { SetWindowTextOf(m_unitWindow, unit); }
    // Copies the choices and fills the list with their captions.
    void SetChoices(const CChoiceCollection& choices);
    void FillList();
    void SetVisible(bool visible);
    void UpdateStatusIcon() { ShowStatus(false, L""); }
    const CChoiceCollection& GetChoices() const { return m_choices; }
    // How often the list was filled (each fill empties and refills it).
    int GetFillCount() const { return m_fillCount; }

    // Reads the Choice elements below the node (caption, tag, value 0), in
    // document order, into a new collection with nothing selected.
    static CChoiceCollection ReadChoices(IXMLDOMNode* node, const wchar_t* path);

protected:
    std::vector<HWND> BoundingWindows() override { return {m_hWnd, m_unitWindow, m_statusIconWindow, m_labelWindow}; }
    LRESULT OnSelChange(WORD code, WORD id, HWND control, BOOL& bHandled);
    LRESULT OnDropDown(WORD code, WORD id, HWND control, BOOL& bHandled);
    // Input that steps through the choices: a selection change it makes
    // is raised as stepped.
    LRESULT OnStepInput(UINT message, WPARAM wParam, LPARAM lParam, BOOL& bHandled);

private:
    // What the field and the open list need beside a text: the field its
    // margins and the button (as wide as a scroll bar), a row of the list
    // its margins and the list's scroll bar.
    static constexpr int kFieldMargins = 7;
    static constexpr int kListMargins = 8;
    // The selected choice's whole text as the field's tooltip when the
    // field shows it cut short.
    void ShowSelectionWhole();

    CChoiceCollection m_choices;
    int m_dropDownFactor = 7;
    int m_fillCount = 0;
    bool m_stepping = false;
};
