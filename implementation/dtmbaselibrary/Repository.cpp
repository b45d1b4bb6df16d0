/*
 * Keeps named VARIANT values in an ordered map and moves them to and from a stream or another
 * repository. SetItem is the one place where the map grows; ReadFromStream goes through it for the
 * pairs it has read. GetItem throws for an unknown name and otherwise hands out a copy, so callers
 * cannot change the stored value.
 */
#include "Repository.h"

#include "StreamWrapper.h"
#include "TextEncoding.h"

#include "platform/com/comerror.h"

#include <stdexcept>
#include <vector>

namespace {

std::u16string Key(const _bstr_t& name) { return TextEncoding::ToUtf16(name.str()); }

} // namespace

CRepository::CRepository() : m_dirty(true) {}

CRepository::~CRepository() = default;

void CRepository::SetItem(const _bstr_t& name, const VARIANT& value)
{
    // Copied before the map is touched: a failing copy throws and leaves neither an empty new item
    // nor a changed old one.
    _variant_t copy;
    HRESULT hr = VariantCopy(&copy, &value);
    if (FAILED(hr))
        _com_issue_error(hr);
    auto& item = m_items[Key(name)];
    item.first = _bstr_t(name.str());
    item.second = copy;
    m_dirty = true;
}

_variant_t CRepository::GetItem(const _bstr_t& name)
{
    auto found = m_items.find(Key(name));
    if (found == m_items.end())
        throw std::runtime_error("CRepository: Item not found");
    _variant_t copy;
    HRESULT hr = VariantCopy(&copy, &found->second.second);
    if (FAILED(hr))
        _com_issue_error(hr);
    return copy;
}

void CRepository::WriteToStream(CStreamWrapper& stream)
{
    stream.WriteDWORD(static_cast<DWORD>(m_items.size()));
    for (const auto& [key, item] : m_items) {
        stream.WriteString(item.first);
        stream.WriteVariant(item.second);
    }
}

void CRepository::ReadFromStream(CStreamWrapper& stream)
{
    const DWORD count = stream.ReadDWORD();
    // No reservation by the stored count: a bad count ends at the first
    // read that finds nothing, not in an allocation.
    std::vector<std::pair<_bstr_t, _variant_t>> staged;
    for (DWORD i = 0; i < count; ++i) {
        _bstr_t name = stream.ReadString();
        _variant_t value = stream.ReadVariant();
        staged.emplace_back(name, value);
    }
    for (const auto& [name, value] : staged)
        SetItem(name, value);
    // Comes after the loop because SetItem marks the repository dirty; a stream with count 0
    // clears the flag too.
    m_dirty = false;
}

void CRepository::CopyItemsTo(IRepository& target) const
{
    for (const auto& [key, item] : m_items)
        target.SetItem(item.first, item.second);
}
