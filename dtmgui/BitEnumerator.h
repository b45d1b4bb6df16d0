// One named bit mask of a bit-enumerated field, with the check box made
// for it.
#pragma once

#include "BitEnumeratedCheckBox.h"

#include <memory>

class CBitEnumerator {
public:
    CBitEnumerator(ULONG mask, const _bstr_t& label, const _bstr_t& tooltip);
    // A copy carries the texts and the mask, not the check box.
    CBitEnumerator(const CBitEnumerator& other);
    CBitEnumerator& operator=(const CBitEnumerator&) = delete;
    virtual ~CBitEnumerator();

    ULONG GetMask() const { return m_mask; }
    _bstr_t GetLabel() const { return m_label; }
    _bstr_t GetTooltip() const { return m_tooltip; }
    CBitEnumeratedCheckBox* GetCheckBox() const { return m_checkBox.get(); }
    // Replaces (and destroys) the check box held before.
    void SetCheckBox(std::unique_ptr<CBitEnumeratedCheckBox> checkBox);

private:
    _bstr_t m_label;
    _bstr_t m_tooltip;
    ULONG m_mask;
    std::unique_ptr<CBitEnumeratedCheckBox> m_checkBox;
};
