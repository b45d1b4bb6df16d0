/*
 * Keeps one mask with its texts and owns the check box given to it.
 */
#include "BitEnumerator.h"

CBitEnumerator::CBitEnumerator(ULONG mask, const _bstr_t& label, const _bstr_t& tooltip) : m_label(label), m_tooltip(tooltip), m_mask(mask)
{
}

// The check box has a single owner, so a copy starts without one.
CBitEnumerator::CBitEnumerator(const CBitEnumerator& other) : m_label(other.m_label), m_tooltip(other.m_tooltip), m_mask(other.m_mask) {}

CBitEnumerator::~CBitEnumerator() = default;

// Destroys a check box set earlier.
void CBitEnumerator::SetCheckBox(std::unique_ptr<CBitEnumeratedCheckBox> checkBox) { m_checkBox = std::move(checkBox); }
