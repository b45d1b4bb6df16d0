/*
 * Rebuilds the list of linked DTMs from the tags that the container services report for a system
 * tag. Each tag gets its own entry and its own bus information object, and the entry stays only if
 * its first read succeeds. GetAt hands out plain pointers into the entries, which Clear and
 * Refresh destroy.
 */
#include "LinkedDTMListImpl.h"

#include "BaseException.h"
#include "BusInformation.h"
#include "IContainerServices.h"
#include "LinkedDTMImpl.h"
#include "UserDefinedBusInfos.h"

namespace {

constexpr WORD kInvalidIndex = 513;
constexpr WORD kClassNotInitialized = 528;
constexpr WORD kProtocolNotSupported = 557;


} // namespace

LONG CLinkedDTMListImpl::GetCount() { return static_cast<LONG>(m_entries.size()); }

CLinkedDTM* CLinkedDTMListImpl::GetAt(LONG index)
{
    // With three entries, 2 passes and 3 throws; with an empty list even 0 throws.
    if (index < 0 || index >= GetCount())
        throw CBaseException(ZEL_LOCATION(), kInvalidIndex, L"");
    return m_entries[static_cast<size_t>(index)].get();
}

void CLinkedDTMListImpl::Clear() { m_entries.clear(); }

void CLinkedDTMListImpl::Refresh(const _bstr_t& systemTag, const _bstr_t& selection, const _bstr_t& busCategory)
{
    if (!m_containerServices)
        throw CBaseException(ZEL_LOCATION(), kClassNotInitialized, L"");
    // Comes after the services check, so that failure keeps the old entries, but before the query,
    // so a failing query leaves the list empty.
    Clear();
    std::list<_bstr_t> tags;
    m_containerServices->GetLinkedDTMs(systemTag, selection, tags);
    for (const _bstr_t& tag : tags) {
        auto entry = std::make_unique<CLinkedDTMImpl>();
        // Made anew for each tag because the entry becomes its owner; one shared object would be
        // freed twice.
        std::unique_ptr<CBusInformation> busInformation(CUserDefinedBusInfos::Create(busCategory));
        if (!busInformation)
            throw CBaseException(ZEL_LOCATION(), kProtocolNotSupported, busCategory);
        if (entry->Initialize(tag, busInformation.release(), m_containerServices))
            m_entries.push_back(std::move(entry));
    }
}
