// The repository of a DTM: items ordered by name (UTF-16 code units,
// case-sensitive, a prefix before its extensions), written as a count and
// name-value pairs.
#pragma once

#include "IRepository.h"

#include <map>
#include <string>
#include <utility>

class CRepository : public IRepository {
public:
    CRepository();
    ~CRepository() override;

    void SetItem(const _bstr_t& name, const VARIANT& value) override;
    _variant_t GetItem(const _bstr_t& name) override;
    void WriteToStream(CStreamWrapper& stream) override;
    // Reads every item before taking any: a stream that fails halfway
    // leaves the repository as it was. Items not in the stream are kept.
    void ReadFromStream(CStreamWrapper& stream) override;
    bool IsDirty() override { return m_dirty; }
    void ResetDirty() override { m_dirty = false; }

    // Sets every item of this repository in the target.
    void CopyItemsTo(IRepository& target) const;

private:
    std::map<std::u16string, std::pair<_bstr_t, _variant_t>> m_items;
    bool m_dirty;
};
