// The entries of a combo-box or option field in list order, with the
// selected index. Indices that lead to no entry answer the collection's
// empty choice, never a failure.
#pragma once

#include "Choice.h"

#include <memory>
#include <vector>

class CChoiceCollection {
public:
    CChoiceCollection();
    CChoiceCollection(const CChoiceCollection& other);
    CChoiceCollection& operator=(const CChoiceCollection& other);
    virtual ~CChoiceCollection();

    // Appends a copy; answers its index.
    LONG Add(const CChoice& choice);
    LONG GetCount() const { return static_cast<LONG>(m_choices.size()); }
    const CChoice& GetAt(LONG index) const;
    const CChoice& GetSelected() const { return GetAt(m_selectedIndex); }
    LONG GetSelectedIndex() const { return m_selectedIndex; }
    void SetSelectedIndex(LONG index) { m_selectedIndex = index; }

    // Selects the first entry whose tag equals the text (-1 when none) and
    // answers the new selected index.
    LONG FindByTag(const _bstr_t& tag);

    // Clears, copies the other's selected index, then copies its entries.
    void Assign(const CChoiceCollection& other);

    // Same count and, entry by entry, equal tags and captions; values,
    // flags and selected indices play no part.
    bool operator==(const CChoiceCollection& other) const;
    bool operator!=(const CChoiceCollection& other) const { return !(*this == other); }

    // Deletes every entry; the selected index stays.
    void Clear();

private:
    std::vector<std::unique_ptr<CChoice>> m_choices;
    LONG m_selectedIndex = -1;
    CChoice m_emptyChoice{1};
};
