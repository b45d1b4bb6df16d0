// A group of radio buttons, one per choice; the DTM selects a choice by its
// tag, the user's pick raises an option event.
#pragma once

#include "ChoiceCollection.h"
#include "FdtControlBase.h"
#include "OptionButton.h"

#include <memory>

class CFdtOptionControl : public CFdtControlBase {
public:
    CFdtOptionControl(ULONG controlId, IApplicationView* view, IUIController* controller, bool enableIconTooltip, bool showDataSetIcon);
    ~CFdtOptionControl() override;

    void Create() override;
    void DestroyControl() override;
    void SetLabel(const _bstr_t& label) override { SetWindowTextOf(m_labelWindow, label); }
    _bstr_t GetControlType() override { return L"FdtOptionControl"; }
    void Update(IXMLDOMNode* controlData) override;
    void UpdateReadOnlyState() override;

    // Buttons in rows (horizontal) or columns, itemsEachLine to a line;
    // 0 means no wrapping, like the default 4294967295.
    void SetLayout(bool horizontal, ULONG itemsEachLine);
    // Copies the choices; without a selection the first choice is selected.
    void SetChoices(const CChoiceCollection& choices);
    void UpdateChecks();
    void SetButtonsEnabled(bool enabled);
    void OnOptionSelected(const _bstr_t& tag);
    void UpdateStatusIcon() { ShowStatus(false, L""); }
    const CChoiceCollection& GetChoices() const { return m_choices; }
    COptionButton* GetButton(std::size_t index) const { return index < m_buttons.size() ? m_buttons[index].get() : nullptr; }

protected:
    std::vector<HWND> BoundingWindows() override;
    std::vector<HWND> MovedWindows() override;

private:
    CChoiceCollection m_choices;
    std::vector<std::unique_ptr<COptionButton>> m_buttons;
    bool m_horizontal = false;
    ULONG m_itemsEachLine = 4294967295ul;
    int m_buttonWidth = 100;
    int m_buttonHeight = 16;
    int m_gap = 10;
};
