// The bit enumerators of a field in document order (deep copies); an index
// outside the list answers an empty enumerator (mask -1, no check box).
#pragma once

#include "BitEnumerator.h"

#include <vector>

class CBitEnumeratorList {
public:
    CBitEnumeratorList() = default;
    CBitEnumeratorList(const CBitEnumeratorList& other);
    CBitEnumeratorList& operator=(const CBitEnumeratorList& other);
    virtual ~CBitEnumeratorList() = default;

    void Add(const CBitEnumerator& enumerator);
    std::size_t GetCount() const { return m_items.size(); }
    CBitEnumerator& GetAt(std::size_t index);
    void Clear() { m_items.clear(); }

private:
    std::vector<std::unique_ptr<CBitEnumerator>> m_items;
    CBitEnumerator m_empty{0xFFFFFFFFul, L"", L""};
};
