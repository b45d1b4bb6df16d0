// A 32-bit value as a column of check boxes, one per named bit mask; each
// change the user makes raises a bit-enumeration event with the new value.
#pragma once

#include "BitEnumeratorList.h"
#include "FdtControlBase.h"
#include "IValidator.h"

class CFdtBitEnumeratedControl : public CFdtControlBase {
public:
    CFdtBitEnumeratedControl(ULONG controlId, IApplicationView* view, IUIController* controller, bool enableIconTooltip,
                             bool showDataSetIcon);
    ~CFdtBitEnumeratedControl() override;

    void Create() override;
    // The windows go with the view and the destructor.
    void DestroyControl() override {}
    void SetLabel(const _bstr_t& label) override { SetWindowTextOf(m_labelWindow, label); }
    _bstr_t GetControlType() override { return L"FdtBitEnumeratedControl"; }
    void Update(IXMLDOMNode* controlData) override;
    void UpdateReadOnlyState() override;

    void SetEnumerators(const CBitEnumeratorList& enumerators) { m_enumerators = enumerators; }
    void SetValidator(IValidator* validator);
    // A box is checked when all bits of its mask are set in the value.
    void UpdateChecks();
    void SetBoxesEnabled(bool enabled);
    void OnMaskToggled(ULONG mask, bool checked);
    bool Validate();
    void UpdateStatusIcon();
    ULONG GetValue() const { return m_value; }
    CBitEnumeratorList& GetEnumerators() { return m_enumerators; }

protected:
    std::vector<HWND> BoundingWindows() override;
    std::vector<HWND> MovedWindows() override;

private:
    void DestroyBoxes();

    ULONG m_value = 0;
    CBitEnumeratorList m_enumerators;
    IValidator* m_validator = nullptr;
    _bstr_t m_validationMessage;
    int m_widestLabel = 0;
    int m_boxHeight = 16;
    int m_rowGap = 10;
};
