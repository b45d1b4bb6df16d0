// One check box of a bit-enumerated field, standing for one bit mask.
#pragma once

#include "CaptionedButton.h"

class CFdtBitEnumeratedControl;

class CBitEnumeratedCheckBox : public CCaptionedButton {
public:
    CBitEnumeratedCheckBox(CFdtBitEnumeratedControl* owner, ULONG mask, const _bstr_t& label);

    ULONG GetMask() const { return m_mask; }

protected:
    void OnClicked(bool checked) override;

private:
    CFdtBitEnumeratedControl* m_owner;
    ULONG m_mask;
    _bstr_t m_label;
};
