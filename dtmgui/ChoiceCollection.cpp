/*
 * Keeps its own copies of the entries beside a selected index that is stored independently of
 * them. The index is not checked when set and survives Clear, so it may point past the end; GetAt
 * absorbs this by answering the empty choice. FindByTag sets the index from a search, and Assign
 * takes it over from the other collection.
 */
#include "ChoiceCollection.h"

namespace {

// A missing text equals an empty one.
bool SameText(const _bstr_t& a, const _bstr_t& b) { return a.length() == 0 ? b.length() == 0 : a == b; }

} // namespace

CChoiceCollection::CChoiceCollection() = default;

CChoiceCollection::CChoiceCollection(const CChoiceCollection& other) { Assign(other); }

CChoiceCollection& CChoiceCollection::operator=(const CChoiceCollection& other)
{
    if (this != &other)
        Assign(other);
    return *this;
}

CChoiceCollection::~CChoiceCollection() = default;

LONG CChoiceCollection::Add(const CChoice& choice)
{
    // Each entry has its own allocation, so a reference from GetAt stays valid while the list
    // grows, until Clear or Assign.
    m_choices.push_back(std::make_unique<CChoice>(choice));
    return static_cast<LONG>(m_choices.size()) - 1;
}

const CChoice& CChoiceCollection::GetAt(LONG index) const
{
    if (index < 0 || index >= GetCount())
        return m_emptyChoice;
    return *m_choices[static_cast<std::size_t>(index)];
}

LONG CChoiceCollection::FindByTag(const _bstr_t& tag)
{
    // Reset first, so a search without a match deselects. An empty tag finds the first entry whose
    // tag is empty or missing.
    m_selectedIndex = -1;
    for (LONG i = 0; i < GetCount(); ++i)
        if (SameText(m_choices[static_cast<std::size_t>(i)]->GetTag(), tag)) {
            m_selectedIndex = i;
            break;
        }
    return m_selectedIndex;
}

void CChoiceCollection::Assign(const CChoiceCollection& other)
{
    if (this == &other)
        return;
    Clear();
    // Copied explicitly, as neither Clear nor Add touches the index.
    m_selectedIndex = other.m_selectedIndex;
    for (const auto& choice : other.m_choices)
        Add(*choice);
}

bool CChoiceCollection::operator==(const CChoiceCollection& other) const
{
    if (GetCount() != other.GetCount())
        return false;
    for (LONG i = 0; i < GetCount(); ++i) {
        const CChoice& a = GetAt(i);
        const CChoice& b = other.GetAt(i);
        if (!SameText(a.GetTag(), b.GetTag()) || !SameText(a.GetCaption(), b.GetCaption()))
            return false;
    }
    return true;
}

void CChoiceCollection::Clear() { m_choices.clear(); }
