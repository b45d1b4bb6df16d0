/*
 * Copies bit enumerators by rebuilding each one through Add, whose CBitEnumerator copy leaves the
 * check box behind, so a copied list has texts and masks but no controls.
 */
#include "BitEnumeratorList.h"

CBitEnumeratorList::CBitEnumeratorList(const CBitEnumeratorList& other) { *this = other; }

CBitEnumeratorList& CBitEnumeratorList::operator=(const CBitEnumeratorList& other)
{
    // Without this test, Clear would empty the list before its items are read.
    if (this == &other)
        return *this;
    Clear();
    for (const auto& item : other.m_items)
        Add(*item);
    return *this;
}

void CBitEnumeratorList::Add(const CBitEnumerator& enumerator) { m_items.push_back(std::make_unique<CBitEnumerator>(enumerator)); }

CBitEnumerator& CBitEnumeratorList::GetAt(std::size_t index) { return index < m_items.size() ? *m_items[index] : m_empty; }
